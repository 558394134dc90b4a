// An output file that appears only when it is complete: written under a
// temporary name in the same folder and renamed into place at the end, so a
// failed or interrupted capture never leaves a truncated file under the name
// the user asked for.
#pragma once

#include <cstdio>
#include <string>

namespace vz::capture {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // removes the temporary file unless finish() succeeded

    // Creates the temporary file beside `path`; "-" means standard output.
    bool open(const std::string& path, std::string& error);
    std::FILE* get() const { return file_; }
    const std::string& path() const { return path_; }
    const std::string& temporary_path() const { return temporary_; }
    // For writers that open the file by name themselves (a library that wants a
    // path): closes this handle and keeps the temporary file for them.
    void close_handle();
    // Flushes, closes and renames into place; on failure sets `error` (naming
    // the file and the cause) and removes the temporary file.
    bool finish(std::string& error);

private:
    std::string path_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    bool to_stdout_ = false;
    bool finished_ = false;
};

}  // namespace vz::capture
