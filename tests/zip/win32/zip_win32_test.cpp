// The zip component's Win32 side, run under Wine: drives and free space as
// the system reports them, spanning refused on a fixed drive, the folder
// search on Windows names and attributes, file ages in local time, a split
// archive through the system's files, and moved sources that are read-only
// or held open by another handle.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <vector>

#include "base/file_system.h"
#include "base/streams.h"
#include "support/temp_folder.h"
#include "zip/za_exception.h"
#include "zip/za_file_ops.h"
#include "zip/za_files.h"
#include "zip/zip_archive.h"
#include "zip/zip_test_util.h"

namespace qym::zip {
namespace {

using namespace testing_util;
using testing_support::TempFolder;

// wchar_t has 16 bits on Windows, so the code units can be passed on as they are. The pointer
// lives only as long as the string: a temporary argument lasts to the end of the full expression,
// enough for a direct API call.
const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// The stream is destroyed on return, so the file is closed before a test changes its attributes or
// adds it to an archive.
void WriteText(const std::u16string& name, const std::string& text) {
  TUniFileStream file(name, fmCreate);
  file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

// Brings AddFile into public access, so that a test can call it on the object directly.
class FileArchive : public TZipArchive {
 public:
  using TZABaseArchiver::AddFile;
};

TEST(ZipWin32, DrivesAndTheirFreeSpace) {
  TempFolder temp;
  // A: and B: are floppy drives by their letter; the temporary folder is
  // on a fixed drive.
  EXPECT_TRUE(IsRemovableDrive(u"A:\\data.zip"));
  EXPECT_TRUE(IsRemovableDrive(u"b:\\"));
  EXPECT_FALSE(IsRemovableDrive(temp.Path()));
  ULARGE_INTEGER available{};
  // The first three characters are the drive's root, such as "C:\", so the temporary folder has to
  // lie on a drive with a letter.
  const std::u16string root = temp.Path().substr(0, 3);
  ASSERT_TRUE(GetDiskFreeSpaceExW(W(root), &available, nullptr, nullptr));
  // The named file does not exist yet. Free space must be available for the path of an archive
  // still to be created.
  const int64_t free = DiskFreeSpace(temp.File(u"not yet.zip"));
  EXPECT_GT(free, 65536);
  // The disk is shared with other work: the two answers come close.
  EXPECT_NEAR(static_cast<double>(free), static_cast<double>(available.QuadPart), 64.0 * 1024 * 1024);
}

TEST(ZipWin32, SpanningOnAFixedDriveIsRefused) {
  TempFolder temp;
  TZipArchive zip;
  zip.SetSpanningMode(TZASpanningMode::smSpanning);
  zip.FileName = temp.File(u"spanned.zip");
  // The refusal comes while opening, as code 45, and leaves neither an open archive nor a file
  // behind.
  EXPECT_EQ(ZipErrorCode([&] { zip.OpenArchive(); }), 45);
  EXPECT_FALSE(zip.IsOpen());
  EXPECT_FALSE(WideFileExists(zip.FileName));
}

TEST(ZipWin32, TheFolderSearchFindsWindowsNamesAndHonoursAttributes) {
  TempFolder temp;
  // An umlaut with the euro sign, two Japanese characters, and one beyond the 16-bit range that
  // takes two code units. Together they would expose a detour through a narrow code page.
  const std::vector<std::u16string> names = {u"\u00c4rger \u20ac.txt", u"\u65e5\u672c.txt", u"\U0001F600.txt"};
  for (const auto& name : names) WriteText(temp.File(name), "x");
  WriteText(temp.File(u"hidden.txt"), "h");
  ASSERT_TRUE(SetFileAttributesW(W(temp.File(u"hidden.txt")), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(CreateDirectoryW(W(temp.File(u"folder.txt")), nullptr));
  // Collects the names for one attribute mask. The pattern is in upper case while the files end in
  // ".txt", so matching has to ignore case. The result is sorted because the order in which the
  // system lists names is not part of the check.
  auto found = [&](uint32_t attr) {
    std::vector<std::u16string> out;
    TZASearchRecW rec;
    for (bool ok = FindFirst(temp.File(u"*.TXT"), attr, rec); ok; ok = FindNext(rec)) out.push_back(rec.Name);
    FindClose(rec);
    std::sort(out.begin(), out.end());
    return out;
  };
  std::vector<std::u16string> expected = names;
  std::sort(expected.begin(), expected.end());
  // With mask 0 neither the hidden file nor the folder appears, although both match the pattern.
  EXPECT_EQ(found(0), expected);
  // The attribute bits add to the result: faHidden brings in the hidden file and still returns the
  // ordinary ones.
  expected.push_back(u"hidden.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found(faHidden), expected);
  expected.push_back(u"folder.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found(faHidden | faDirectory), expected);
}

TEST(ZipWin32, AFileAgeIsItsLastWriteInLocalDosTime) {
  TempFolder temp;
  const std::u16string name = temp.File(u"\u65e5\u672c.txt");
  WriteText(name, "x");
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW(W(name), GetFileExInfoStandard, &data));
  FILETIME local;
  WORD date = 0, time = 0;
  // The system keeps the write time in UTC, so it is turned into local time before being packed
  // into the DOS format.
  ASSERT_TRUE(FileTimeToLocalFileTime(&data.ftLastWriteTime, &local));
  ASSERT_TRUE(FileTimeToDosDateTime(&local, &date, &time));
  // The date fills the high word and the time the low one: 1 January 2024, 12:00 is date 0x5821
  // and time 0x6000, together 0x58216000.
  EXPECT_EQ(FileAge(name), static_cast<int32_t>((static_cast<uint32_t>(date) << 16) | time));
  // A folder gives -1 just as a missing file does, so -1 does not tell the two apart.
  EXPECT_EQ(FileAge(temp.Path()), -1);
  EXPECT_EQ(FileAge(temp.File(u"missing.txt")), -1);
}

TEST(ZipWin32, ASplitArchiveGoesThroughTheSystemsFiles) {
  TempFolder temp;
  // 204800 bytes against volumes of 65536: stored without gain they fill three volumes and leave
  // 8192 bytes for a fourth. That is why a .z03 is expected below beside the final .zip.
  const std::vector<uint8_t> content = Pattern(200 * 1024, 7);
  const std::u16string archive = temp.File(u"\u00c4rger.zip");
  {
    TZipArchive zip;
    zip.FileName = archive;
    // Mode and volume size are set before OpenArchive, which creates the archive with them.
    zip.SetSpanningMode(TZASpanningMode::smSplitting);
    zip.SpanningOptions.VolumeSize = TZAVolumeSize::vsCustom;
    zip.SpanningOptions.SetCustomVolumeSize(65536);
    zip.OpenArchive();
    TMemoryStream source;
    source.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    zip.AddFromStream(u"\u65e5\u672c.bin", source);
    zip.CloseArchive();
  }
  EXPECT_TRUE(WideFileExists(temp.File(u"\u00c4rger.z01")));
  EXPECT_TRUE(WideFileExists(temp.File(u"\u00c4rger.z03")));
  EXPECT_LE(WideFileSize(temp.File(u"\u00c4rger.z01")), 65536);
  TZipArchive zip;
  zip.FileName = archive;
  zip.OpenArchiveMode(32);
  // This second object was never told about splitting. It learns the mode from the archive when
  // opening it.
  EXPECT_EQ(zip.SpanningMode(), TZASpanningMode::smSplitting);
  TMemoryStream out;
  zip.ExtractToStream(u"\u65e5\u672c.bin", out);
  // The size must match before the contents are compared, since std::equal reads content.size()
  // bytes from the output whatever its length.
  ASSERT_EQ(out.Size(), static_cast<int64_t>(content.size()));
  EXPECT_TRUE(std::equal(content.begin(), content.end(), out.Memory()));
}

TEST(ZipWin32, MovedSourcesThatAreReadOnlyGoAndOnesHeldOpenAreReported) {
  TempFolder temp;
  const std::u16string readOnly = temp.File(u"\u00c4rger.txt");
  const std::u16string held = temp.File(u"held.txt");
  WriteText(readOnly, "read only");
  WriteText(held, "held open");
  // DeleteFileW refuses a file with this attribute, so the move succeeds only if the attribute
  // does not stop the removal.
  ASSERT_TRUE(SetFileAttributesW(W(readOnly), FILE_ATTRIBUTE_READONLY));
  // Another handle that does not let the file be deleted.
  HANDLE other = CreateFileW(W(held), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  std::vector<int> codes;
  {
    FileArchive zip;
    // With the temporary folder as base the entries are stored under their bare names, which the
    // extraction below relies on.
    zip.BaseDir = temp.Path();
    zip.FileName = temp.File(u"out.zip");
    // Called for a source that could not be processed. Ignoring the failure lets the update go on,
    // and the entry stays in the archive. Only the held file may arrive here.
    zip.OnProcessFileFailure = [&](TZABaseArchiver&, const std::u16string& name, TZAProcessOperation, int code, int,
                                   const std::u16string&, TZAAction& action) {
      EXPECT_EQ(name, held);
      codes.push_back(code);
      action = TZAAction::fxaIgnore;
    };
    zip.OpenArchive();
    // Both files are added within one update, so the failure on the second must not undo the
    // first.
    zip.BeginUpdate();
    // The second argument asks for a move: the source is to be removed once it has been archived.
    zip.AddFile(readOnly, true);
    zip.AddFile(held, true);
    zip.EndUpdate();
    EXPECT_EQ(zip.ExtractToString(u"\u00c4rger.txt"), "read only");
    EXPECT_EQ(zip.ExtractToString(u"held.txt"), "held open");
    zip.CloseArchive();
  }
  // The handle stays open until the archive is closed, so no later step of the archiver could have
  // removed the file after all.
  CloseHandle(other);
  EXPECT_FALSE(WideFileExists(readOnly));
  EXPECT_TRUE(WideFileExists(held));
  // The braces make a list with the single element 27, not 27 elements, so exactly one failure
  // must have been reported.
  EXPECT_EQ(codes, std::vector<int>{27});
}

}  // namespace
}  // namespace qym::zip
