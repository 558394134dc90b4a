// SPDX-License-Identifier: GPL-3.0-or-later
// Where an output's name leads, decided before anything is written: a regular
// file (written aside in its folder and renamed over the old one), a device,
// FIFO or socket (written directly: a rename would replace the node), a
// descriptor the process already holds (/dev/fd/N, /dev/stdout), or standard
// output ("-").
//
// The kernel follows the links, so its protections (fs.protected_symlinks)
// apply, and everything later is decided on what it opened: the target holds
// descriptors of the file and of the folder it is in, and the file is replaced
// in that folder, never through a name looked up again.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace vz::files {

enum class TargetKind { regular, stream, descriptor };

// O_PATH descriptors of what the name led to, closed with the last copy.
struct TargetHandles;

struct OutputTarget {
    TargetKind kind = TargetKind::regular;
    std::string name;     // as the user gave it, for messages
    std::string path;     // where it leads, absolute, for messages and comparisons
    int descriptor = -1;  // descriptor: the one to write to (1 for "-")
    bool exists = false;  // something is already there
    mode_t mode = 0;      // its type and rights, when it exists
    uid_t owner = 0;      // its owner and group, when it exists
    gid_t group = 0;
    dev_t device = 0;  // its identity, when it exists
    ino_t inode = 0;
    // regular: the folder the file is (or will be) in, and its name there.
    dev_t folder_device = 0;
    ino_t folder_inode = 0;
    std::string base;
    std::shared_ptr<const TargetHandles> handles;

    bool standard_output() const { return kind == TargetKind::descriptor && descriptor == 1; }
    // The O_PATH descriptors (-1 when there is none): the folder of a regular
    // file, and the file or node itself when it exists.
    int folder_handle() const;
    int file_handle() const;
};

// Resolves `name` and checks that this user may write there: a regular file
// that may be replaced (writable, in a folder this user may create and rename
// files in, and in a sticky folder their own or the folder's), a node this
// user may write, a descriptor open for writing. Throws FileError naming it
// and the cause for an empty name, a folder, a name ending in '/', a folder
// that does not exist, a loop of links, a link the kernel refuses to follow, a
// descriptor that is not open, and any of the checks.
OutputTarget resolve_output(const std::string& name);

// Whether two outputs would replace or mix each other's data: the same file,
// the same pipe or socket, or both standard output. Character devices other
// than standard output (/dev/null, a terminal named twice) may be shared.
bool same_destination(const OutputTarget& a, const OutputTarget& b);

// The rights a new file gets: 0666 less the process's umask, read without
// changing it, so threads creating files at the same time never see it at 0.
mode_t new_file_mode();

}  // namespace vz::files
