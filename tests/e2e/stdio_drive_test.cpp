// The drive branch run end to end through libburn's stdio: pseudo-drives (a file, a loop device), which
// libburn drives like DVD-RAM: overwritable media that it calls blank whatever they hold.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

using disc_contents::ReadFile;
using disc_contents::WriteFile;

const char kRefusedWrite[] = "-Burning media...\r\n";

/// Runs the rest of a shell line under strace. A sanitized build's leak check cannot run under ptrace, so
/// it is left to the runs without strace.
const char kUnderStrace[] = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f ";

class StdioDriveTest : public BinaryTest {
 protected:
  StdioDriveTest() {
    WriteFile(Scratch("first") / "report.txt", disc_contents::RandomBytes(300000, 1));
    WriteFile(Scratch("first") / "deep" / "notes.txt", "first disc");
    WriteFile(Scratch("second") / "photo.jpg", disc_contents::RandomBytes(200000, 2));
  }

  /// Runs morvadyn with D: the drive at address, and the recorder setting; standard error too.
  platform::ProcessResult RunOn(const std::string& address, const std::vector<std::string>& args,
                                const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> command = prefix.empty() ? std::vector<std::string>{BinaryPath()} : prefix;
    command.push_back("/noheader");
    command.insert(command.end(), args.begin(), args.end());
    return disc_contents::Run(command, {"MORVADYN_RECORDERS=D:=" + address});
  }

  /// The first bytes of path (a file or a device).
  static std::string Head(const fs::path& path, size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::string head(bytes, '\0');
    in.read(&head[0], static_cast<std::streamsize>(bytes));
    head.resize(static_cast<size_t>(in.gcount()));
    return head;
  }

  /// The disc at path read back with osirrox (as a stdio: drive, which a block device must be for it),
  /// compared with the folder written.
  void ExpectDiscHolds(const fs::path& disc, const fs::path& folder, const std::string& what) {
    fs::path copy = Scratch("read-" + std::to_string(m_reads++));
    ASSERT_TRUE(disc_contents::ExtractWithOsirrox("stdio:" + disc.string(), copy)) << what;
    EXPECT_EQ(std::vector<std::string>(), disc_contents::CompareTrees(folder, copy)) << what;
  }

  /// What libblkid finds on path ("" for nothing).
  static std::string BlkidType(const fs::path& path) {
    return disc_contents::Run({"/usr/sbin/blkid", "-p", "-o", "value", "-s", "TYPE", path.string()}).out;
  }

  int m_reads = 0;
};

// Write, a second write refused with the first disc intact, erase, write again: on a file and on a block
// device, both written by libburn's drive code.
TEST_F(StdioDriveTest, AUsedDiscIsRefusedUntilErasedAndThenWrittenAgain) {
  std::unique_ptr<LoopDevice> loop;
  std::vector<fs::path> targets = {Scratch("drive.img")};
  if (IsRoot()) {
    loop.reset(new LoopDevice(Scratch("loop-backing"), 8u << 20));
    ASSERT_FALSE(loop->Node().empty());
    targets.push_back(loop->Node());
  }
  for (const fs::path& target : targets) {
    const std::string address = "stdio:" + target.string();
    platform::ProcessResult first = RunOn(address, {"/write", Scratch("first").string(), "D:"});
    EXPECT_EQ(kCompleteWrite, first.out) << target;
    EXPECT_EQ(0, first.exitCode) << target;
    ExpectDiscHolds(target, Scratch("first"), target.string() + ": first");

    // libburn calls the disc blank; its header says otherwise, and nothing of it is touched.
    std::string before = ReadFile(target);
    platform::ProcessResult second = RunOn(address, {"/write", Scratch("second").string(), "D:"});
    EXPECT_EQ(std::string(kImageLines) + kRefusedWrite + kWriteFailed, second.out) << target;
    EXPECT_EQ(1, second.exitCode) << target;
    EXPECT_NE(std::string::npos, second.err.find("holds data")) << second.err;
    EXPECT_TRUE(ReadFile(target) == before) << target << ": the first disc changed";
    ExpectDiscHolds(target, Scratch("first"), target.string() + ": after the refused write");

    platform::ProcessResult erase = RunOn(address, {"/erase", "D:"});
    EXPECT_EQ("-erasing the disk\r\n-erase complete\r\n", erase.out) << target << erase.err;
    EXPECT_EQ(0, erase.exitCode) << target;
    EXPECT_EQ(std::string(64 * 1024, '\0'), Head(target, 64 * 1024)) << target;

    platform::ProcessResult again = RunOn(address, {"/write", Scratch("second").string(), "D:"});
    EXPECT_EQ(kCompleteWrite, again.out) << target << again.err;
    ExpectDiscHolds(target, Scratch("second"), target.string() + ": second");
  }
}

// A blank disc needs no erasing, and erasing one writes nothing to it.
TEST_F(StdioDriveTest, ErasingABlankDiscSucceedsWithoutWriting) {
  fs::path target = Scratch("zeros.img");
  WriteFile(target, std::string(128 * 1024, '\0'));
  fs::file_time_type written = fs::last_write_time(target);
  platform::ProcessResult erase = RunOn("stdio:" + target.string(), {"/erase", "D:"});
  EXPECT_EQ("-erasing the disk\r\n-erase complete\r\n", erase.out);
  EXPECT_EQ(written, fs::last_write_time(target));
}

// A block device is a disc of its own size: an image that does not fit is refused before a byte is written.
TEST_F(StdioDriveTest, AnImageLargerThanTheDeviceIsRefused) {
  if (!IsRoot()) GTEST_SKIP() << "loop devices need root";
  LoopDevice loop(Scratch("loop-backing"), 1u << 20);
  ASSERT_FALSE(loop.Node().empty());
  WriteFile(Scratch("large") / "large.bin", disc_contents::RandomBytes(3000000, 3));
  platform::ProcessResult write = RunOn("stdio:" + loop.Node(), {"/write", Scratch("large").string(), "D:"});
  EXPECT_EQ(std::string(kImageLines) + kRefusedWrite + kWriteFailed, write.out);
  EXPECT_NE(std::string::npos, write.err.find("does not fit the disc (512 blocks free)")) << write.err;
  EXPECT_TRUE(ReadFile(Scratch("loop-backing")) == std::string(1u << 20, '\0')) << "the device was written";
}

// A signal that arrives while the drive is grabbed and its media read, before the first sector, stops the
// write there: the disc stays as it was (a write-once disc would stay blank) and the process ends by the
// signal. The first read of the disc is held up by strace so that the signal surely arrives then (the
// reads after it are not: the probe of what the disc holds reads on until it ends).
TEST_F(StdioDriveTest, AnInterruptBeforeTheFirstSectorLeavesTheDiscAsItWas) {
  fs::path target = Scratch("blank.img");
  WriteFile(target, std::string(1024 * 1024, '\0'));
  fs::path trace = Scratch("trace");
  platform::ProcessResult result = Shell(
      "strace -f -o \"$SCRATCH/trace\" -P \"$TARGET\" -e inject=read:delay_enter=3000000:when=1 "
      "env --default-signal=INT \"$M\" /noheader /write \"$SCRATCH/first\" D: > \"$SCRATCH/out\" & "
      "tracer=$!\n"
      "i=0; until grep -q 'read(' \"$SCRATCH/trace\" 2>/dev/null || [ $i -ge 3000 ]; do sleep 0.01; "
      "i=$((i + 1)); done\n"
      "pid=$(grep 'read(' \"$SCRATCH/trace\" | head -n 1 | cut -d ' ' -f 1)\n"
      "kill -INT $pid; wait $tracer; echo $?",
      {"MORVADYN_RECORDERS=D:=stdio:" + target.string(), "TARGET=" + target.string()});
  EXPECT_EQ("130\n", result.out) << ReadFile(trace);
  // The lines written before the signal are kept: the write had got as far as the burn.
  EXPECT_EQ(std::string(kImageLines) + kRefusedWrite, ReadFile(Scratch("out")));
  EXPECT_TRUE(ReadFile(target) == std::string(1024 * 1024, '\0')) << "the disc was written";
  // Nor was the burn begun: it opens the disc for writing first (a drive would start its laser).
  EXPECT_EQ(std::string::npos, ReadFile(trace).find("O_RDWR|O_CREAT")) << ReadFile(trace);
}

// A device node named without stdio: is taken for an optical drive. When it is none, or cannot be used,
// the line on standard error says which, and the console never blames a lock that is not there.
TEST_F(StdioDriveTest, ADeviceThatCannotBeGrabbedGetsItsOwnReason) {
  if (!IsRoot()) GTEST_SKIP() << "loop devices need root";
  LoopDevice loop(Scratch("loop-backing"), 4u << 20);
  ASSERT_FALSE(loop.Node().empty());
  const std::string node = loop.Node();

  platform::ProcessResult erase = RunOn(node, {"/erase", "D:"});
  EXPECT_EQ("-erasing the disk\r\nFatal Error: The media is not compatible or of unknown physical format",
            erase.out);
  EXPECT_NE(std::string::npos, erase.err.find(node + " is not an optical drive")) << erase.err;
  platform::ProcessResult write = RunOn(node, {"/write", Scratch("first").string(), "D:"});
  EXPECT_EQ(1, write.exitCode);
  EXPECT_EQ(std::string::npos, write.out.find("lock")) << write.out;
  EXPECT_NE(std::string::npos, write.err.find(node + " is not an optical drive")) << write.err;

  // Without permission: the group that owns the node is named.
  platform::ProcessResult denied = RunOn(node, {"/erase", "D:"}, AsNobody());
  EXPECT_EQ(1, denied.exitCode);
  EXPECT_NE(std::string::npos, denied.err.find("no permission to use " + node + " (it belongs to the group "))
      << denied.err;

  // Held open exclusively by another program: that program is named.
  platform::ProcessResult held = Shell(
      "python3 -c 'import os, sys, time\n"
      "fd = os.open(sys.argv[1], os.O_RDONLY | os.O_EXCL)\n"
      "open(sys.argv[2], \"w\").close()\n"
      "time.sleep(60)' \"$NODE\" \"$SCRATCH/held\" & holder=$!\n"
      "i=0; while [ ! -e \"$SCRATCH/held\" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i + 1)); done\n"
      "\"$M\" /noheader /erase D: 2>&1; echo \" $?\"; echo \"holder $holder\"; kill $holder",
      {"MORVADYN_RECORDERS=D:=" + node, "NODE=" + node});
  size_t at = held.out.find("holder ");
  ASSERT_NE(std::string::npos, at) << held.out;
  std::string holder = held.out.substr(at + 7, held.out.find('\n', at) - at - 7);
  EXPECT_NE(std::string::npos, held.out.find(node + " is in use by python3 (process " + holder + ")"))
      << held.out;
  EXPECT_NE(std::string::npos, held.out.find("Fatal Error: The device has been exclusively locked 1\n"))
      << held.out;
}

// A character device that is no drive libburn can use (not SCSI generic) is refused before any image is
// built for it; it never blames a lock.
TEST_F(StdioDriveTest, ACharacterDeviceThatIsNoDriveIsRefusedAtOnce) {
  platform::ProcessResult erase = RunOn("/dev/null", {"/erase", "D:"});
  EXPECT_EQ("-erasing the disk\r\nFatal Error: The media is not compatible or of unknown physical format",
            erase.out);
  EXPECT_NE(std::string::npos, erase.err.find("/dev/null is not an optical drive")) << erase.err;
  platform::ProcessResult write = RunOn("/dev/null", {"/write", Scratch("first").string(), "D:"});
  EXPECT_EQ(kWriteFailed, write.out);
  EXPECT_EQ(1, write.exitCode);
  EXPECT_NE(std::string::npos, write.err.find("/dev/null is not an optical drive")) << write.err;
}

// A mounted device is left alone, named as an optical drive or as a stdio drive: erasing a stdio drive
// overwrites its header, which here is a file system in use.
TEST_F(StdioDriveTest, AMountedDeviceIsLeftAlone) {
  if (!IsRoot()) GTEST_SKIP() << "loop devices and mounts need root";
  LoopDevice loop(Scratch("loop-backing"), 4u << 20);
  ASSERT_FALSE(loop.Node().empty());
  const std::string node = loop.Node();
  fs::create_directories(Scratch("mounted"));
  platform::ProcessResult mount =
      Shell("mkfs.ext2 -q \"$NODE\" && mount -o ro \"$NODE\" \"$SCRATCH/mounted\"",
            {"NODE=" + node, "PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
  if (mount.exitCode != 0) GTEST_SKIP() << "cannot mount here: " << mount.err;
  std::string before = ReadFile(Scratch("loop-backing"));
  for (const std::string& address : {node, "stdio:" + node}) {
    platform::ProcessResult erase = RunOn(address, {"/erase", "D:"});
    EXPECT_EQ("-erasing the disk\r\nFatal Error: The device has been exclusively locked", erase.out)
        << address;
    EXPECT_NE(std::string::npos, erase.err.find(node + " is mounted on " + Scratch("mounted").string()))
        << address << ": " << erase.err;
    platform::ProcessResult write = RunOn(address, {"/write", Scratch("first").string(), "D:"});
    EXPECT_EQ(1, write.exitCode) << address;
  }
  disc_contents::Run({"/usr/bin/umount", Scratch("mounted").string()});
  EXPECT_TRUE(ReadFile(Scratch("loop-backing")) == before) << "the mounted file system changed";
}

// libblkid decides what a target holds, wherever it looks: btrfs keeps its first 64 KiB zero and its
// superblock at 64 KiB. The write is refused with what was found, the erase removes it, and the next write
// is taken.
TEST_F(StdioDriveTest, AFileSystemAnywhereLibblkidLooksIsDataUntilErased) {
  if (!fs::exists("/usr/sbin/mkfs.btrfs")) GTEST_SKIP() << "mkfs.btrfs is missing (./dev setup installs it)";
  std::unique_ptr<LoopDevice> loop;
  std::vector<fs::path> targets = {Scratch("btrfs.img")};
  WriteFile(targets[0], "");
  fs::resize_file(targets[0], 128u << 20);
  if (IsRoot()) {
    loop.reset(new LoopDevice(Scratch("loop-backing"), 128u << 20));
    ASSERT_FALSE(loop->Node().empty());
    targets.push_back(loop->Node());
  }
  for (const fs::path& target : targets) {
    SCOPED_TRACE(target.string());
    ASSERT_EQ(0, disc_contents::Run({"/usr/sbin/mkfs.btrfs", "-q", "-f", target.string()}).exitCode);
    ASSERT_EQ(std::string(64 * 1024, '\0'), Head(target, 64 * 1024));
    ASSERT_EQ("btrfs\n", BlkidType(target));
    const std::string address = "stdio:" + target.string();

    platform::ProcessResult refused = RunOn(address, {"/write", Scratch("first").string(), "D:"});
    EXPECT_EQ(std::string(kImageLines) + kRefusedWrite + kWriteFailed, refused.out);
    EXPECT_EQ(1, refused.exitCode);
    EXPECT_NE(std::string::npos, refused.err.find(target.string() + " holds data (btrfs): /erase makes it "
                                                                    "writable again"))
        << refused.err;
    EXPECT_EQ("btrfs\n", BlkidType(target));

    platform::ProcessResult erase = RunOn(address, {"/erase", "D:"});
    EXPECT_EQ("-erasing the disk\r\n-erase complete\r\n", erase.out) << erase.err;
    EXPECT_EQ("", BlkidType(target));

    platform::ProcessResult write = RunOn(address, {"/write", Scratch("first").string(), "D:"});
    EXPECT_EQ(kCompleteWrite, write.out) << write.err;
    ExpectDiscHolds(target, Scratch("first"), target.string());
  }
}

// A stdio drive's regular file holds the image alone after a write, as the README says of every stdio
// target: nothing of what it held before lies past the image.
TEST_F(StdioDriveTest, AFileLongerThanTheImageEndsWithIt) {
  fs::path target = Scratch("long.img");
  WriteFile(target, std::string(1u << 20, '\0') + disc_contents::RandomBytes(3u << 20, 4));
  platform::ProcessResult write =
      RunOn("stdio:" + target.string(), {"/write", Scratch("first").string(), "D:"});
  EXPECT_EQ(kCompleteWrite, write.out) << write.err;
  // The primary volume descriptor's volume space size (both-endian, at byte 80) gives the image's length.
  std::string image = ReadFile(target);
  ASSERT_GT(image.size(), 16u * 2048 + 84);
  const unsigned char* size = reinterpret_cast<const unsigned char*>(image.data()) + 16 * 2048 + 80;
  uint64_t blocks = size[0] | size[1] << 8 | size[2] << 16 | static_cast<uint64_t>(size[3]) << 24;
  EXPECT_EQ(blocks * 2048, image.size());
  ExpectDiscHolds(target, Scratch("first"), "the written file");
}

// What can only be written (a character device: libburn's drive role 3) cannot be read back: a verified
// write is refused before its first byte, an unverified one is written; erasing it is refused.
TEST_F(StdioDriveTest, AWriteOnlyTargetIsWrittenOnlyUnverified) {
  fs::path trace = Scratch("trace");
  platform::ProcessResult refused =
      Shell(std::string(kUnderStrace) +
                "-o \"$SCRATCH/trace\" -e trace=write,pwrite64 -P /dev/null \"$M\" /noheader /write "
                "\"$SCRATCH/first\" D:",
            {"MORVADYN_RECORDERS=D:=stdio:/dev/null"});
  EXPECT_EQ(std::string(kImageLines) + kRefusedWrite + kWriteFailed, refused.out);
  EXPECT_EQ(1, refused.exitCode);
  EXPECT_NE(std::string::npos,
            refused.err.find("morvadyn: /dev/null can only be written, not read back: MORVADYN_VERIFY=none "
                             "writes it unverified\n"))
      << refused.err;
  EXPECT_EQ(std::string::npos, ReadFile(trace).find("write(")) << ReadFile(trace);

  platform::ProcessResult unverified =
      disc_contents::Run({BinaryPath(), "/noheader", "/write", Scratch("first").string(), "D:"},
                         {"MORVADYN_RECORDERS=D:=stdio:/dev/null", "MORVADYN_VERIFY=none"});
  EXPECT_EQ(kCompleteWrite, unverified.out) << unverified.err;
  EXPECT_EQ(0, unverified.exitCode);

  platform::ProcessResult erase = RunOn("stdio:/dev/null", {"/erase", "D:"});
  EXPECT_EQ("-erasing the disk\r\nFatal Error: The current media type is unsupported", erase.out);
  EXPECT_NE(std::string::npos, erase.err.find("/dev/null can only be written: libburn cannot erase it"))
      << erase.err;
}

// libburn names the call that failed; the system's reason comes with it: /dev/full (a character device,
// written unverified), and a file system that fills up while the image is written to a file on it (the
// file system is filled while strace holds the write's first bytes back).
TEST_F(StdioDriveTest, AFailedWriteGivesTheSystemsReason) {
  WriteFile(Scratch("large") / "large.bin", disc_contents::RandomBytes(3000000, 5));
  platform::ProcessResult device =
      disc_contents::Run({BinaryPath(), "/noheader", "/write", Scratch("large").string(), "D:"},
                         {"MORVADYN_RECORDERS=D:=stdio:/dev/full", "MORVADYN_VERIFY=none"});
  EXPECT_EQ(std::string(kImageLines) + kRefusedWrite + kWriteFailed, device.out);
  EXPECT_NE(std::string::npos, device.err.find("write(2) returned -1: No space left on device\n"))
      << device.err;

  if (!IsRoot()) GTEST_SKIP() << "a small file system to fill needs root to mount";
  SmallMount small(Scratch("small"), "8m");
  ASSERT_TRUE(small.Mounted());
  fs::path target = Scratch("small") / "disc.img";
  WriteFile(target, "");
  platform::ProcessResult filled = Shell(
      std::string(kUnderStrace) +
          "-o \"$SCRATCH/trace\" -P \"$TARGET\" -e trace=write -e "
          "inject=write:delay_enter=1000000:when=1 "
          "\"$M\" /noheader /write \"$SCRATCH/large\" D: > \"$SCRATCH/out\" 2> \"$SCRATCH/err\" & tracer=$!\n"
          "until grep -q 'write(' \"$SCRATCH/trace\" 2>/dev/null || ! kill -0 $tracer 2>/dev/null; do sleep "
          "0.01; "
          "done\n"
          "dd if=/dev/zero of=\"$SCRATCH/small/filler\" bs=64k 2>/dev/null\n"
          "wait $tracer; echo $?",
      {"MORVADYN_RECORDERS=D:=stdio:" + target.string(), "TARGET=" + target.string()});
  EXPECT_EQ("1\n", filled.out) << ReadFile(Scratch("trace"));
  EXPECT_EQ(std::string(kImageLines) + kRefusedWrite + kWriteFailed, ReadFile(Scratch("out")));
  EXPECT_NE(std::string::npos,
            ReadFile(Scratch("err")).find("write(2) returned -1: No space left on device\n"))
      << ReadFile(Scratch("err"));
}

// A write whose bytes the storage did not take fails, where it used to report "Burn Complete!" and pass
// its read-back from the system's cache: a loop device over a file on a tmpfs too small for the image,
// written as a stdio drive, and an image file on a file system on such a device.
TEST_F(StdioDriveTest, AWriteTheStorageDidNotTakeFails) {
  if (!IsRoot()) GTEST_SKIP() << "loop devices and mounts need root";
  WriteFile(Scratch("large") / "large.bin", disc_contents::RandomBytes(20000000, 6));
  {
    SmallMount small(Scratch("small"), "4m");
    ASSERT_TRUE(small.Mounted());
    LoopDevice loop(Scratch("small") / "backing", 64u << 20);
    ASSERT_FALSE(loop.Node().empty());
    platform::ProcessResult device =
        disc_contents::Run({BinaryPath(), "/noheader", "/write", Scratch("large").string(), "D:"},
                           {"MORVADYN_VERIFY=full", "MORVADYN_RECORDERS=D:=stdio:" + loop.Node()});
    EXPECT_EQ(std::string(kImageLines) + kRefusedWrite + kWriteFailed, device.out);
    EXPECT_EQ(1, device.exitCode);
    EXPECT_NE(
        std::string::npos,
        device.err.find(loop.Node() + ": the data written did not reach the storage: Input/output error"))
        << device.err;
  }
  // The file system believes it has room; its device has not.
  SmallMount small(Scratch("small"), "8m");
  ASSERT_TRUE(small.Mounted());
  LoopDevice loop(Scratch("small") / "backing", 64u << 20);
  ASSERT_FALSE(loop.Node().empty());
  fs::create_directories(Scratch("mounted"));
  platform::ProcessResult mount = Shell("mkfs.ext2 -q \"$NODE\" && mount \"$NODE\" \"$SCRATCH/mounted\"",
                                        {"NODE=" + loop.Node(), "PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
  ASSERT_EQ(0, mount.exitCode) << mount.err;
  fs::path image = Scratch("mounted") / "disc.iso";
  platform::ProcessResult file =
      disc_contents::Run({BinaryPath(), "/noheader", "/write", Scratch("large").string(), "D:"},
                         {"MORVADYN_VERIFY=full", "MORVADYN_RECORDERS=D:=" + image.string()});
  EXPECT_EQ(std::string(kImageLines) + kRefusedWrite + kWriteFailed, file.out);
  EXPECT_EQ(1, file.exitCode);
  EXPECT_NE(std::string::npos, file.err.find(image.string() + ": the data written did not reach the storage"))
      << file.err;
  EXPECT_TRUE(HoldsNoDisc(image));
  disc_contents::Run({"/usr/bin/umount", Scratch("mounted").string()});
}

// The read-back reads the medium, not the system's cache of what was written: a loop device whose backing
// file changes after the flush (as a disc that lost what it was sent) fails the write. The change is made
// while the cached pages are about to be dropped, held up there by strace.
TEST_F(StdioDriveTest, TheReadBackReadsTheMediumNotTheCache) {
  if (!IsRoot()) GTEST_SKIP() << "loop devices need root";
  LoopDevice loop(Scratch("loop-backing"), 16u << 20);
  ASSERT_FALSE(loop.Node().empty());
  WriteFile(Scratch("large") / "large.bin", disc_contents::RandomBytes(6000000, 7));
  platform::ProcessResult result = Shell(
      std::string(kUnderStrace) +
          "-o \"$SCRATCH/trace\" -P \"$NODE\" -e trace=fadvise64 -e "
          "inject=fadvise64:delay_enter=2000000 "
          "\"$M\" /noheader /write \"$SCRATCH/large\" D: > \"$SCRATCH/out\" 2> \"$SCRATCH/err\" & tracer=$!\n"
          "until grep -q 'POSIX_FADV_DONTNEED' \"$SCRATCH/trace\" 2>/dev/null || ! kill -0 $tracer "
          "2>/dev/null; "
          "do "
          "sleep 0.01; done\n"
          // A sector in the middle of the file's data, which only a full check reads.
          "printf 'lost' | dd of=\"$SCRATCH/loop-backing\" bs=1 seek=4000000 conv=notrunc 2>/dev/null\n"
          "wait $tracer; echo $?",
      {"MORVADYN_RECORDERS=D:=stdio:" + loop.Node(), "MORVADYN_VERIFY=full", "NODE=" + loop.Node()});
  EXPECT_EQ("1\n", result.out) << ReadFile(Scratch("trace"));
  EXPECT_EQ(std::string(kImageLines) + kRefusedWrite + kWriteFailed, ReadFile(Scratch("out")));
  EXPECT_NE(std::string::npos,
            ReadFile(Scratch("err")).find("the written disc differs from the data sent to it"))
      << ReadFile(Scratch("err"));
}

// A stdio target this user may not write gets the line of a permission problem, not of write-protected
// media, with the system's reason on standard error.
TEST_F(StdioDriveTest, ATargetThisUserMayNotWriteIsToldAsSuch) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to run as another user";
  std::vector<std::string> nobody = AsNobody();
  // In a folder of root's, which nobody may go through but not write to.
  fs::path target = Scratch("root's") / "roots.img";
  WriteFile(target, std::string(1u << 20, '\0'));  // root's, mode 0644
  platform::ProcessResult erase = RunOn("stdio:" + target.string(), {"/erase", "D:"}, nobody);
  EXPECT_EQ("-erasing the disk\r\nFatal Error: Could not erase the disk (Is it read only?)", erase.out);
  EXPECT_NE(std::string::npos, erase.err.find(target.string() + ": Permission denied")) << erase.err;
  platform::ProcessResult write =
      RunOn("stdio:" + target.string(), {"/write", Scratch("first").string(), "D:"}, nobody);
  EXPECT_EQ(1, write.exitCode);
  EXPECT_NE(std::string::npos, write.err.find(target.string() + ": Permission denied")) << write.err;
}

}  // namespace
}  // namespace e2e
