// SPDX-License-Identifier: GPL-3.0-or-later
// An output as the user named it. A regular file appears only when it is
// complete: it is written under a hidden temporary name in its own folder
// (".NAME.vozizora-XXXXXX", so one left by a killed process is easy to tell)
// and renamed into place at the end, so a failed or interrupted write never
// leaves a truncated file under the name the user asked for. Devices, FIFOs,
// sockets, descriptors and standard output are written directly.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "files/output_target.h"

namespace vz::files {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // removes the temporary file unless finish() succeeded

    // Resolves `name` ("-": standard output) and opens it; throws FileError
    // naming the file and the cause if it cannot.
    void open(const std::string& name);
    void open(const OutputTarget& target);
    std::FILE* get() const { return file_; }
    // The name as the user gave it.
    const std::string& path() const { return target_.name; }
    // Written in place (a stream, a device, standard output): it may not seek,
    // and what was written before a failure stays written.
    bool direct() const { return target_.kind != TargetKind::regular; }
    // The temporary file's name in the target's folder (regular files only).
    const std::string& temporary_name() const { return temporary_; }
    // Flushes, closes and (a regular file) renames into place, keeping the
    // rights, owner and group of the file it replaces; on failure removes the
    // temporary file and throws FileError.
    void finish();
    // Throws "cannot write NAME: CAUSE" for a write that failed on the way.
    [[noreturn]] void fail(int cause) const;

private:
    void open_temporary();
    void remove_temporary();

    OutputTarget target_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    bool finished_ = false;
};

// Writes `bytes` as the file `name`, as OutputFile does; throws FileError.
void write_file(const std::string& name, std::span<const std::uint8_t> bytes);
void write_file(const std::string& name, std::string_view bytes);

// Writes `bytes` as a new file in `folder` ("" is the working folder) under
// the first of name_for(1), name_for(2) ... name_for(tries) that is free,
// never replacing a file, and returns its path. The file appears complete,
// with the rights a new file gets. Throws FileError naming the folder and the
// cause, or the last name when all are taken.
std::string write_new_file(const std::string& folder,
                           const std::function<std::string(int)>& name_for, int tries,
                           std::span<const std::uint8_t> bytes);

}  // namespace vz::files
