/*
 * Tests OutputFile, which holds written bytes apart and puts them at the target name only on
 * commit, and the -o handling of vellumbrook-ticks and vellumbrook-chart. The Output fixture gives
 * each test its own folder holding old.csv, and its write helper writes "new\n" and commits. The
 * POSIX tests run a program in a forked Child whose standard input and output are pipes held by
 * the test. They check the names of standard output, refusals met by a user other than root, and
 * that an interrupt or a full file leaves no partial file behind.
 */
#include "output/output_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "chart/command_line.hpp"
#include "support/capture.hpp"
#include "support/run_binary.hpp"
#include "support/scratch_folder.hpp"
#include "ticks_app/driver.hpp"

#ifndef _WIN32
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vellumbrook::output {
namespace {

namespace fs = std::filesystem;

class Output : public ::testing::Test {
  protected:
    // The folder is named after the running test, so tests never share one; TearDown removes it
    // whole.
    fs::path folder =
        fs::temp_directory_path() /
        ("vellumbrook-output-" +
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    void SetUp() override {
        fs::create_directories(folder);
        std::ofstream(folder / "old.csv", std::ios::binary) << "what was there\n";
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string name(const char* file) const { return (folder / file).string(); }
    void write(const std::string& to, const std::vector<platform::FileId>& inputs = {}) const {
        OutputFile output(to, inputs);
        output.write("new\n");
        output.commit();
    }
};

TEST_F(Output, ReplacesAFileWholeOnlyWhenCommitted) {
    {
        OutputFile output(name("old.csv"), {});
        output.write("half");
    }
    EXPECT_EQ(testing::readFile(folder / "old.csv"), "what was there\n");
    write(name("old.csv"));
    EXPECT_EQ(testing::readFile(folder / "old.csv"), "new\n");
    // A single entry after both runs shows that the uncommitted output left no staging file
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "a partial file was left behind";
}

TEST_F(Output, RefusesAnInputAndAFolder) {
    // The open file's id marks old.csv as an input, so writing to it must be refused before
    // anything is replaced.
    const platform::OpenedFile input = platform::openForReading(name("old.csv"));
    const std::optional<platform::FileId> id = platform::idOf(input.file);
    ASSERT_TRUE(id);
    EXPECT_THROW(write(name("old.csv"), {*id}), OutputFileError);
    EXPECT_THROW(write(folder.string()), OutputFileError);
#ifdef _WIN32
    // A read-only file is refused, as cmd.exe's "> name" refuses it.
    fs::permissions(folder / "old.csv",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_THROW(write(name("old.csv")), OutputFileError);
    fs::permissions(folder / "old.csv", fs::perms::owner_write, fs::perm_options::add);
#endif
    EXPECT_EQ(testing::readFile(folder / "old.csv"), "what was there\n");
#ifndef _WIN32
    // The name reaches the terminal with its control bytes escaped.
    fs::create_directory(folder / "a\x1b[2J");
    try {
        write(name("a\x1b[2J"));
        ADD_FAILURE() << "a folder was written";
    } catch (const OutputFileError& error) {
        // The ESC byte in the folder's name appears as the four characters \x1b, so the message
        // cannot act on the terminal.
        EXPECT_EQ(std::string(error.what()),
                  name("a\\x1b[2J") + ": cannot be written: it is a folder");
    }
#endif
}

#ifndef _WIN32
TEST_F(Output, KeepsPermissionsAndWritesThroughALink) {
    // With mode 0600 and a symbolic link, writing through the link must replace old.csv with the
    // same mode and leave link.csv a link.
    fs::permissions(folder / "old.csv", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("old.csv", folder / "link.csv");
    write(name("link.csv"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.csv"));
    EXPECT_EQ(testing::readFile(folder / "old.csv"), "new\n");
    EXPECT_EQ(fs::status(folder / "old.csv").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Output, WritesADeviceDirectly) {
    // A device is written in place, and it must still be a character device afterwards rather than
    // a regular file put in its place.
    write("/dev/null");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A program run in a forked child, its standard input and output pipes whose other ends the
// test holds, its messages in a file.
struct Child {
    pid_t pid = -1;
    int input = -1;   // written by the test; closed to end the input
    int output = -1;  // read by the test
    // The file is made before fork, so parent and child share it: the program writes its messages
    // there, and the test reads them with said() once end() has run.
    std::FILE* messages = testing::temporaryFile();

    template <typename Program>
    explicit Child(Program program) {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) {
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            // Each pipe end is closed once the two it needs are duplicated; a write end left open
            // in the child would keep its own input from ever reaching end of file.
            for (const int fd : {in[0], in[1], out[0], out[1]}) {
                ::close(fd);
            }
            ::alarm(60);  // a hang fails the test
            ::_exit(program(messages));
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent keeps only the write end of the child's input and the read end of its output,
        // for the same reason.
        input = in[1];
        output = out[0];
    }
    // Closes the input, reads the output to its end and waits: the exit status, or 128 + the
    // signal that ended the child.
    int end(std::string* written = nullptr) {
        ::close(input);
        std::string text;
        char buffer[4096];
        // All output is read before waitpid, so a child blocked writing to a full pipe can still
        // finish.
        for (ssize_t got; (got = ::read(output, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(output);
        if (written != nullptr) {
            *written = text;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string said() { return testing::readAndClose(messages); }
};

int runWith(std::vector<std::string> words, std::FILE* messages) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // The first word picks the program, and both write to this process's stdout, which in a Child
    // is the output pipe.
    const bool chart = words[0] == "vellumbrook-chart";
    const int argc = static_cast<int>(argv.size());
    return chart ? chart::runChartProgram(argc, argv.data(), stdout, messages)
                 : ticks::runTicksProgram(argc, argv.data(), stdout, messages);
}

const std::string kTicks =
    "EURUSD,20240102 00:00:00.000,1.10345,1.10355\n"
    "EURUSD,20240102 00:00:01.788,1.10346,1.10356\n";

// The names of standard output, and of a descriptor it was given, when that is a pipe:
// written where it stands in both programs that take -o.
TEST_F(Output, NamesOfOpenDescriptorsAreWrittenWhereTheyStand) {
    std::ofstream(folder / "ticks.csv", std::ios::binary) << kTicks;
    std::ofstream(folder / "table.csv", std::ios::binary)
        << "Date,Open,High,Low,Close,ema(3)\nt2,1.5,2.25,1.25,2,1.75\nt1,1,1.5,0.75,1.25,0\n";
    const std::vector<std::string> programs[] = {
        {"vellumbrook-ticks", "--from=truefx", name("ticks.csv")},
        {"vellumbrook-chart", name("table.csv"), "--title=t"}};
    for (const std::vector<std::string>& program : programs) {
        std::vector<std::string> toFile = program;
        toFile.insert(toFile.end(), {"-o", name("file.out")});
        ASSERT_EQ(runWith(toFile, stderr), 0);
        const std::string expected = testing::readFile(folder / "file.out");
        // Each spelling of standard output, with standard output a pipe in the child, must give
        // exactly the bytes the run to a regular file wrote.
        for (const char* output : {"-", "/dev/stdout", "/proc/self/fd/1", "/dev/fd/1"}) {
            std::vector<std::string> words = program;
            words.insert(words.end(), {"-o", output});
            Child child([&](std::FILE* messages) { return runWith(words, messages); });
            std::string written;
            EXPECT_EQ(child.end(&written), 0) << child.said();
            EXPECT_EQ(written, expected) << program[0] << " -o " << output;
        }
    }
}

// What a user other than root meets: a read-only file, a folder without room for new files
// (this one, made by root), and missing folders and readers, each refused with the name of
// what refuses it.
TEST_F(Output, RefusesWhatAShellRefusesAndNamesTheFolderAtFault) {
    const std::string folderName = folder.string();
    // The chmod sets 0666 exactly, since the mode given to mkfifo is reduced by the umask; any
    // user can then open the FIFO, so its refusal comes from having no reader.
    ASSERT_EQ(::mkfifo(name("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::chmod(name("fifo").c_str(), 0666), 0);
    const struct {
        std::string output;
        std::string message;
    } cases[] = {
        {name("old.csv"), name("old.csv") + ": cannot be written: Permission denied"},
        {name("new.csv"), name("new.csv") +
                              ": cannot be written: no new file can be made in "
                              "its folder " +
                              folderName + ": Permission denied"},
        {name("none/new.csv"), name("none/new.csv") +
                                   ": cannot be written: no new file can be made in its folder " +
                                   name("none") + ": No such file or directory"},
        {name("fifo"), name("fifo") + ": cannot be written: it is a FIFO that no program reads"},
        // A file anyone may write, in a folder that takes no new file: the shell's > would
        // write it, and the message says so.
        {name("writable.csv"), name("writable.csv") +
                                   ": cannot be written: no new file can be made in its folder " +
                                   folderName +
                                   ": Permission denied; write to standard output and redirect "
                                   "it there (> FILE), which writes the file in place"},
    };
    std::ofstream(folder / "writable.csv") << "what was there\n";
    fs::permissions(folder / "writable.csv", fs::perms::all);
    // Root passes permission checks, so for root the modes are left alone and the child becomes
    // user and group 65534 before writing; any other user makes old.csv and the folder read-only
    // here.
    const bool root = ::geteuid() == 0;
    if (!root) {
        fs::permissions(folder / "old.csv", fs::perms::owner_read);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    for (const auto& refused : cases) {
        const std::string& output = refused.output;
        Child child([&](std::FILE*) {
            // Root writes anything; a user it becomes does not.
            if (root &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                // Supplementary groups are dropped first and the group is set before the user,
                // since a process that has given up root can no longer change them; 125 marks a
                // failed switch, apart from the expected 1.
                return 125;
            }
            try {
                write(output);
                return 0;
            } catch (const OutputFileError& error) {
                const std::string_view what = error.what();
                // The refusal's text goes to the output pipe the test reads, and status 1 tells it
                // apart from a write that succeeded with 0.
                return ::write(1, what.data(), what.size()) < 0 ? 125 : 1;
            }
        });
        std::string said;
        EXPECT_EQ(child.end(&said), 1) << output;
        EXPECT_EQ(said, refused.message);
    }
    // Restoring the folder lets the files be read and TearDown remove it; the three entries are
    // old.csv, fifo and writable.csv, with no staging file left.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(testing::readFile(folder / "old.csv"), "what was there\n");
    EXPECT_EQ(testing::readFile(folder / "writable.csv"), "what was there\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
}

TEST_F(Output, ReplacingAFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file another user";
    }
    // User and group 65534 differ from root's, so the check shows that the replacement kept the
    // old owner rather than taking the writer's.
    ASSERT_EQ(::chown(name("old.csv").c_str(), 65534, 65534), 0);
    write(name("old.csv"));
    struct stat info {};
    ASSERT_EQ(::stat(name("old.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534U);
    EXPECT_EQ(info.st_gid, 65534U);
    EXPECT_EQ(testing::readFile(folder / "old.csv"), "new\n");
}

// A run stopped while it reads, by an interrupt or by a file that may not grow, leaves no
// partial file; an interrupt ends it as the signal does.
TEST_F(Output, AnInterruptOrAFullFileLeavesNoPartialFile) {
    std::string ticks = kTicks;
    for (int second = 10; second < 60; ++second) {
        // Fifty more ticks, one per second after the two of kTicks; with --ticks-per-candle=1 each
        // one makes its own candle.
        ticks += "EURUSD,20240102 00:00:" + std::to_string(second) + ".000,1.10345,1.10355\n";
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                             SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ}) {
        Child child([&](std::FILE* messages) {
            if (signal == SIGXFSZ) {
                // RLIMIT_FSIZE caps each file the child writes at 1000 bytes, so writing the
                // candles runs past the cap.
                const rlimit limit{1000, 1000};  // the messages' file has room
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            return runWith({"vellumbrook-ticks", "--from=truefx", "--candles",
                            "--ticks-per-candle=1", "-", "-o", name("out.csv")},
                           messages);
        });
        // The input is written but left open, so the child waits for more ticks while its staging
        // file exists, and the signal arrives then.
        ASSERT_EQ(::write(child.input, ticks.data(), ticks.size()),
                  static_cast<ssize_t>(ticks.size()));
        const auto partial = [&] {
            for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
                // rfind at position 0 tests whether the name starts with the staging prefix
                // out.csv.part-.
                if (entry.path().filename().string().rfind("out.csv.part-", 0) == 0) {
                    return true;
                }
            }
            return false;
        };
        // This waits up to 2000 times 10 ms, which is 20 seconds, for the staging file to appear.
        for (int wait = 0; wait < 2000 && !partial(); ++wait) {
            ::usleep(10000);
        }
        ASSERT_TRUE(partial()) << "the run did not start writing";
        if (signal != SIGXFSZ) {
            ::kill(child.pid, signal);
            // A child killed by the signal reports 128 plus its number and prints no message.
            EXPECT_EQ(child.end(), 128 + signal);
            EXPECT_EQ(child.said(), "");
        } else {
            // Under SIGXFSZ the run instead ends with status 1 and a single message naming the
            // output; end() closes the input first.
            EXPECT_EQ(child.end(), 1);
            EXPECT_EQ(child.said(), "vellumbrook-ticks: " + name("out.csv") +
                                        ": cannot be written: File too large\n");
        }
        // Only old.csv remains, with neither out.csv nor a staging file.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
            << "signal " << signal;
    }
}
#endif

}  // namespace
}  // namespace vellumbrook::output
