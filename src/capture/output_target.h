// Where an output's name leads, decided before anything is written: a regular
// file (written aside in its folder and renamed over the old one), a device,
// FIFO or socket (written directly: a rename would replace the node), a
// descriptor the process already holds (/dev/fd/N, /dev/stdout), or standard
// output ("-"). Symbolic links are followed, so a link keeps pointing at the
// file it named and that file is the one replaced.
#pragma once

#include <sys/types.h>

#include <string>

namespace vz::capture {

enum class TargetKind { regular, stream, descriptor };

struct OutputTarget {
    TargetKind kind = TargetKind::regular;
    std::string name;     // as the user gave it, for messages
    std::string path;     // regular: the file to replace; stream: the node to open
    int descriptor = -1;  // descriptor: the one to write to (1 for "-")
    bool exists = false;  // something is already there
    mode_t mode = 0;      // its type and rights, when it exists
    dev_t device = 0;     // its identity, when it exists
    ino_t inode = 0;

    bool standard_output() const { return kind == TargetKind::descriptor && descriptor == 1; }
};

// Resolves `name`; throws CaptureError naming it and the cause for an empty
// name, a folder, a name ending in '/', a folder that does not exist, a loop
// of links, a descriptor that is not open.
OutputTarget resolve_output(const std::string& name);

// Whether two outputs would replace or mix each other's data: the same file,
// the same pipe or socket, or both standard output. Character devices other
// than standard output (/dev/null, a terminal named twice) may be shared.
bool same_destination(const OutputTarget& a, const OutputTarget& b);

// The rights a new file gets: 0666 less the process's umask, read without
// changing it, so threads creating files at the same time never see it at 0.
mode_t new_file_mode();

}  // namespace vz::capture
