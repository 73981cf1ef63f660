// What can already be where a file is to be written, made in a scratch
// folder, and what each must end as: a regular file, or a symbolic link's
// regular target, holds what was written; everything else is refused and
// left exactly as it was. Shared by the renderer's, the window's and the
// importer's tests, which write through the same code.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fcntl.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fretlox::outputs {

namespace fs = std::filesystem;

// Files this process writes stop growing past `bytes`, as on a full drive;
// the limit and its signal's handling come back with release() or at the end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ok_ = ::getrlimit(RLIMIT_FSIZE, &before_) == 0;
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before_;
        limited.rlim_cur = bytes;
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { release(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }
    void release() {
        if (released_) return;
        released_ = true;
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit before_{};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
    bool released_ = false;
};

enum class There {
    Nothing,
    RegularFile,
    LinkToAFile,
    LinkToNothing,
    LoopingLink,
    NamedPipe,
    Device,
    Folder,
    LinkToAFolder,
    StalePartLinkedElsewhere,  // OUT.part left as a link to someone's file
};

struct OutputCase {
    const char* name;
    There there;
    const char* refusal;  // what the refusal says, or nullptr when the file is written
};

inline void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

inline const std::vector<OutputCase>& Cases() {
    static const std::vector<OutputCase> cases{
        {"nothing_there", There::Nothing, nullptr},
        {"a_regular_file", There::RegularFile, nullptr},
        {"a_link_to_a_file", There::LinkToAFile, nullptr},
        {"a_link_to_nothing", There::LinkToNothing, "symbolic link to"},
        {"a_looping_link", There::LoopingLink, "loops"},
        {"a_named_pipe", There::NamedPipe, "named pipe (FIFO)"},
        {"a_device", There::Device, "a device"},
        {"a_folder", There::Folder, "a folder"},
        {"a_link_to_a_folder", There::LinkToAFolder, "a folder"},
        {"a_stale_part_linked_elsewhere", There::StalePartLinkedElsewhere, nullptr},
    };
    return cases;
}

constexpr const char* kOldBytes = "old bytes";

inline std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Reads only a regular file (a link followed): a named pipe would wait for a writer.
inline bool isWavFile(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return false;
    const std::string bytes = bytesOf(path);
    return bytes.size() > 44 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WAVE") == 0;
}

// Whether the file at a path holds what the writer under test writes.
using Holds = std::function<bool(const fs::path&)>;

// A scratch folder with OUT (and whatever it leads to) made as the case says.
// A named pipe there has its reading end held open, so a writer that opens
// it anyway finds a reader at once instead of waiting for ever; what it
// wrote into it is seen at the end.
class Scene {
public:
    Scene(const fs::path& folder, There there, const std::string& fileName = "out.wav", Holds holds = isWavFile)
        : dir_(folder), there_(there), holds_(std::move(holds)) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        out_ = dir_ / fileName;
        target_ = dir_ / "elsewhere" / ("target" + fs::path(fileName).extension().string());
        switch (there) {
            case There::Nothing: break;
            case There::RegularFile: write(out_); break;
            case There::LinkToAFile:
                fs::create_directories(target_.parent_path());
                write(target_);
                fs::create_symlink(target_, out_);
                break;
            case There::LinkToNothing: fs::create_symlink(target_, out_); break;
            case There::LoopingLink:
                fs::create_symlink(dir_ / "loop.wav", out_);
                fs::create_symlink(out_, dir_ / "loop.wav");
                break;
            case There::NamedPipe:
                made_ = ::mkfifo(out_.c_str(), 0600) == 0;
                if (made_) pipeReader_ = ::open(out_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                break;
            case There::Device:
                // The same device as /dev/null, made here, so nothing of the system's is at stake.
                made_ = ::geteuid() == 0 && ::mknod(out_.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
                break;
            case There::Folder: fs::create_directories(out_); break;
            case There::LinkToAFolder:
                fs::create_directories(target_);
                fs::create_symlink(target_, out_);
                break;
            case There::StalePartLinkedElsewhere:
                fs::create_directories(target_.parent_path());
                write(target_);
                fs::create_symlink(target_, out_.string() + ".part");
                break;
        }
    }

    ~Scene() {
        if (pipeReader_ >= 0) ::close(pipeReader_);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Empty when the case could be made; else why the test is skipped.
    std::string skipReason() const {
        if (there_ == There::Device && !made_)
            return ::geteuid() == 0 ? "mknod failed here" : "making a device needs root (mknod)";
        if (there_ == There::NamedPipe && (!made_ || pipeReader_ < 0)) return "mkfifo failed here";
        return {};
    }

    std::string out() const { return out_.string(); }

    // What OUT and what it leads to are after the write, written or refused.
    void expectEnd(bool written) const {
        std::error_code error;
        const fs::file_type now = fs::symlink_status(out_, error).type();
        switch (there_) {
            case There::Nothing:
            case There::RegularFile:
            case There::StalePartLinkedElsewhere:
                EXPECT_EQ(now, fs::file_type::regular);
                EXPECT_TRUE(holds_(out_));
                break;
            case There::LinkToAFile:
                EXPECT_EQ(now, fs::file_type::symlink) << "the link stays a link";
                EXPECT_EQ(fs::read_symlink(out_, error), target_);
                EXPECT_TRUE(holds_(target_)) << "its target has what was written";
                EXPECT_FALSE(fs::exists(target_.string() + ".part"));
                break;
            case There::LinkToNothing:
                EXPECT_EQ(now, fs::file_type::symlink);
                EXPECT_FALSE(fs::exists(target_)) << "nothing made where it leads";
                break;
            case There::LoopingLink: EXPECT_EQ(now, fs::file_type::symlink); break;
            case There::NamedPipe: {
                EXPECT_EQ(now, fs::file_type::fifo);
                char byte = 0;
                EXPECT_LE(::read(pipeReader_, &byte, 1), 0) << "written into the pipe";
                break;
            }
            case There::Device: EXPECT_EQ(now, fs::file_type::character); break;
            case There::Folder:
                EXPECT_EQ(now, fs::file_type::directory);
                EXPECT_TRUE(fs::is_empty(out_, error));
                break;
            case There::LinkToAFolder:
                EXPECT_EQ(now, fs::file_type::symlink);
                EXPECT_TRUE(fs::is_empty(target_, error));
                break;
        }
        if (there_ == There::StalePartLinkedElsewhere) {
            EXPECT_EQ(bytesOf(target_), kOldBytes) << "written through the link";
        }
        EXPECT_EQ(written, holds_(out_) || holds_(target_));
        EXPECT_FALSE(fs::exists(fs::symlink_status(out_.string() + ".part", error))) << "a part file left behind";
    }

private:
    static void write(const fs::path& path) { std::ofstream(path, std::ios::binary) << kOldBytes; }

    fs::path dir_, out_, target_;
    There there_;
    Holds holds_;
    bool made_ = false;
    int pipeReader_ = -1;
};

}  // namespace fretlox::outputs
