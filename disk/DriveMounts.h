// Mounting an image on one of several drives without giving the same image
// file to two of them: one disk in two drives only shows the same files
// twice. (Another program may still write to the image. Each drive's D64
// reads its BAM and directory again before a save and whenever the file
// changed, and holds an advisory lock on the image for each save and load,
// so another copy of this program, or any tool that locks the same way,
// loses nothing however their saves overlap. A tool that writes without
// the lock can spoil the image when its writes overlap a save; a load
// never hands back bytes of two versions of a file.) The file's identity
// is its device and inode, so another path to it (a link, "./", a second
// name) is caught as well.
#pragma once

#include "disk/DiskDrive.h"

#include <string>

// Device number of the first drive; drive i is device kFirstDriveDevice + i.
constexpr int kFirstDriveDevice = 8;

// The index of a drive other than `except` that holds the image file at
// `path`, or -1.
int driveHoldingImage(const DiskDrive* drives, int count, const std::string& path, int except);

// Mounts the image at `path` on drives[index], refusing (with the drive's
// error set and its medium left as it was) when another drive holds the
// same file.
bool mountImageOn(DiskDrive* drives, int count, int index, const std::string& path);
