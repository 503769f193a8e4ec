// Installs global C and C++ locales that write "0,5" and group thousands
// with ".", as many users' desktops do, so tests can show that output meant
// for files does not follow them. Restores the previous locales on
// destruction.
#pragma once

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <stdexcept>
#include <string>
#include <system_error>

namespace nxpdf::test {

class DecimalCommaLocale {
 public:
  // Tries installed German and French locales; without one, compiles a
  // small locale with localedef into a temporary folder for the C library
  // and gives the C++ library the same punctuation through a facet.
  // `name()` is empty when neither worked; the caller then skips with
  // `why_missing()`.
  DecimalCommaLocale() : previous_cpp_(std::locale()) {
    const char* c_name = std::setlocale(LC_ALL, nullptr);
    previous_c_ = c_name ? c_name : "C";
    for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
      try {
        std::locale::global(std::locale(candidate));  // also sets the C locale
        name_ = candidate;
        return;
      } catch (const std::runtime_error&) {
      }
    }
    if (Generate()) return;
    why_ = "no decimal-comma locale is installed and localedef could not build one "
           "(install the locales package, or run: localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
  }
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
  ~DecimalCommaLocale() {
    std::locale::global(previous_cpp_);
    std::setlocale(LC_ALL, previous_c_.c_str());
    if (!folder_.empty()) {
      ::unsetenv("LOCPATH");
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }

  const std::string& name() const { return name_; }
  const std::string& why_missing() const { return why_; }

 private:
  struct CommaPunctuation : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };

  bool Generate() {
    std::error_code error;
    folder_ = std::filesystem::temp_directory_path(error) / ("nxpdf-locale-" + std::to_string(::getpid()));
    if (error) return false;
    std::filesystem::create_directories(folder_, error);
    if (error) return false;
    const std::filesystem::path source = folder_ / "source";
    {
      std::ofstream out(source);
      for (const char* category : {"LC_CTYPE", "LC_COLLATE", "LC_TIME", "LC_MONETARY", "LC_MESSAGES", "LC_PAPER",
                                   "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT",
                                   "LC_IDENTIFICATION"}) {
        out << category << "\ncopy \"POSIX\"\nEND " << category << "\n";
      }
      out << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
    }
    // -c: the categories copied from POSIX draw warnings but are complete.
    const std::string command = "localedef -c -i '" + source.string() + "' -f UTF-8 '" +
                                (folder_ / "nxpdf_DC.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1) return false;
    if (!std::filesystem::exists(folder_ / "nxpdf_DC.UTF-8" / "LC_NUMERIC")) return false;
    // setlocale finds it through LOCPATH. std::locale(name) would too, but
    // glibc's newlocale keeps the parsed LOCPATH for good, which the leak
    // checker reports; the facet gives the C++ side the same punctuation.
    ::setenv("LOCPATH", folder_.c_str(), 1);
    if (std::setlocale(LC_ALL, "nxpdf_DC.UTF-8") == nullptr) return false;
    std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
    name_ = "nxpdf_DC.UTF-8 (generated)";
    return true;
  }

  std::locale previous_cpp_;
  std::string previous_c_;
  std::string name_;
  std::string why_;
  std::filesystem::path folder_;
};

}  // namespace nxpdf::test
