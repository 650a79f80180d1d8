// Dashvane: the product family's information program. Shows an About box built from the
// configuration file that the rest of its command line names (backslashes in the path separate
// folders; the arguments are joined by single blanks, so an unquoted path with blanks, as the
// viewer's About command writes it, names its one file):
//
//   [About]
//   Product=Tarnview
//   Version=1.0
//   Text=One line about the product.
//
//   Dashvane.exe --help | --version
//
// Exit status 0 once the box is closed (or the help or version was printed); 2 without an
// argument or with a file that cannot be read (with one line on stderr); 1 without an X display
// or when the help or version could not be written. Its window's class is dashvane/Dashvane,
// whatever path it was started by.
#include "platform/files/close_stdout.h"
#include "platform/files/profile.h"
#include "tarnview_copyright.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {
constexpr char kUsage[] =
    "usage: Dashvane.exe CONFIGURATION-FILE\n"
    "       Dashvane.exe --help | --version\n"
    "Shows the About box of the product that the [About] section of the configuration file\n"
    "describes (Product=, Version=, Text=). The rest of the command line is the file's path, its\n"
    "parts joined by blanks; backslashes separate folders. Exit status: 0 once the box is\n"
    "closed, 1 without an X display, 2 without a readable file.\n";

std::string NativePathOf(const char* pszPath) {
  std::string path(pszPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// The file is an INI file of the product family: ";" starts a comment, keys match in any case.
std::string ReadKey(const std::string& path, const char* pszKey) {
  char szValue[1000] = {};
  GetPrivateProfileStringA("About", pszKey, "", szValue, sizeof szValue, path.c_str());
  return szValue;
}
}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string_view first = argv[1];
  if (argc == 2 && (first == "--help" || first == "--version")) {
    std::fputs(
        first == "--help" ? kUsage : "Dashvane.exe " TARNVIEW_VERSION "\n" TARNVIEW_COPYRIGHT,
        stdout);
    return CloseStdout("Dashvane.exe") ? 0 : 1;
  }
  // A Windows program receives its command line whole; here the starter split it at blanks.
  std::string name = argv[1];
  for (int i = 2; i < argc; ++i) name += std::string(" ") + argv[i];
  std::string path = NativePathOf(name.c_str());
  if (access(path.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "Dashvane.exe: cannot read %s\n", path.c_str());
    return 2;
  }
  std::string product = ReadKey(path, "Product");
  std::string version = ReadKey(path, "Version");
  std::string text = ReadKey(path, "Text");

  // Named as a program is, not by the path it was started by.
  g_set_prgname("dashvane");
  gdk_set_program_class("Dashvane");
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "Dashvane.exe: cannot open the X display\n");
    return 1;
  }
  if (product.empty()) product = "Orv";
  GtkWidget* pAbout = gtk_about_dialog_new();
  std::string title = "About " + product;
  gtk_window_set_title(GTK_WINDOW(pAbout), title.c_str());
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(pAbout), product.c_str());
  if (!version.empty()) gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(pAbout), version.c_str());
  if (!text.empty()) gtk_about_dialog_set_comments(GTK_ABOUT_DIALOG(pAbout), text.c_str());
  gtk_about_dialog_set_logo_icon_name(GTK_ABOUT_DIALOG(pAbout), nullptr);
  gtk_dialog_run(GTK_DIALOG(pAbout));
  gtk_widget_destroy(pAbout);
  return 0;
}
