// The name a download is offered under in the save dialog, and the folder
// the dialog opens in (real folders in a temporary directory).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/gtk/download_name.h"

namespace kestrel::gtk {
namespace {

TEST(DownloadFileName, IsOnePlainVisibleNameOfAFolder) {
  struct Case {
    std::string suggested, offered;
  };
  const Case cases[] = {
      {"report.txt", "report.txt"},
      {"Quarterly report (final).pdf", "Quarterly report (final).pdf"},
      {"Überweisung März.pdf", "Überweisung März.pdf"},
      // Path separators of either kind, and the folder steps they spell.
      {"../../.bashrc", "_.._.bashrc"},
      {"/etc/passwd", "_etc_passwd"},
      {"..\\..\\boot.ini", "_.._boot.ini"},
      // Hidden files.
      {".bashrc", "bashrc"},
      {"...profile", "profile"},
      {"a.b.", "a.b."},
      // Control characters: C0, DEL, C1, and the bidirectional controls
      // that would show "invoice_fdp.exe" as "invoice_exe.pdf".
      {"line\nbreak\ttab.txt", "line_break_tab.txt"},
      {std::string("nul\0byte.txt", 12), "nul_byte.txt"},
      {"del\x7f.txt", "del_.txt"},
      {"c1\xc2\x85.txt", "c1_.txt"},
      {"invoice_\xe2\x80\xae"
       "fdp.exe",
       "invoice__fdp.exe"},
      {"isolate\xe2\x81\xa6x\xe2\x81\xa9.txt", "isolate_x_.txt"},
      // Bytes that start no UTF-8 character, an overlong "/" among them.
      {"latin1 \xe9t\xe9.txt", "latin1 _t_.txt"},
      {"over\xc0\xaflong.txt", "over__long.txt"},
      // Nothing left.
      {"", "download"},
      {".", "download"},
      {"..", "download"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(download_file_name(c.suggested), c.offered) << c.suggested;
  }
}

TEST(DownloadStartFolder, IsTheDownloadFolderOnlyWhenItExists) {
  char pattern[] = "/tmp/kestrel-downloads-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path root = pattern;
  const std::string home = root / "home";
  const std::string downloads = root / "home" / "Downloads";
  const std::string file = root / "home" / "notes.txt";
  const std::string gone = root / "gone";
  std::filesystem::create_directories(downloads);
  std::ofstream(file) << "not a folder";
  struct Case {
    const char* what;
    const char* download_folder;
    std::string expected;
  };
  const Case cases[] = {
      {"none set", nullptr, home},
      {"an existing folder", downloads.c_str(), downloads},
      {"a folder that is not there", gone.c_str(), home},
      {"a file", file.c_str(), home},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(start_folder(c.download_folder, home.c_str()), c.expected) << c.what;
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace kestrel::gtk
