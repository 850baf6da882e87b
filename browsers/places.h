// Where the app-window browsers are looked for, per OS, as data.
#pragma once

#include <span>
#include <string_view>

#include "base/os.h"

namespace browsers {

struct Place {
  enum class Kind {
    under_variable,  // `path`, relative to the folder an environment variable names
    on_path,         // the program `path`, in each folder of PATH
    fixed,           // the absolute `path` itself
  };
  Kind kind;
  std::string_view path;
  std::string_view variable = {};  // under_variable only
};

namespace detail {

using Kind = Place::Kind;

inline constexpr Place kWindows[] = {
    // Microsoft Edge
    {Kind::under_variable, "Microsoft/Edge/Application/msedge.exe", "ProgramFiles(x86)"},
    {Kind::under_variable, "Microsoft/Edge/Application/msedge.exe", "ProgramFiles"},
    {Kind::under_variable, "Microsoft/Edge/Application/msedge.exe", "LOCALAPPDATA"},
    // Google Chrome
    {Kind::under_variable, "Google/Chrome/Application/chrome.exe", "ProgramFiles(x86)"},
    {Kind::under_variable, "Google/Chrome/Application/chrome.exe", "ProgramFiles"},
    {Kind::under_variable, "Google/Chrome/Application/chrome.exe", "LOCALAPPDATA"},
};

inline constexpr Place kLinux[] = {
    // Microsoft Edge
    {Kind::on_path, "microsoft-edge-stable"},
    {Kind::on_path, "microsoft-edge"},
    {Kind::fixed, "/opt/microsoft/msedge/msedge"},
    {Kind::fixed, "/var/lib/flatpak/exports/bin/com.microsoft.Edge"},
    {Kind::under_variable, ".local/share/flatpak/exports/bin/com.microsoft.Edge", "HOME"},
    // Google Chrome
    {Kind::on_path, "google-chrome-stable"},
    {Kind::on_path, "google-chrome"},
    {Kind::fixed, "/opt/google/chrome/chrome"},
    {Kind::fixed, "/var/lib/flatpak/exports/bin/com.google.Chrome"},
    {Kind::under_variable, ".local/share/flatpak/exports/bin/com.google.Chrome", "HOME"},
    // Chromium
    {Kind::on_path, "chromium"},
    {Kind::on_path, "chromium-browser"},
    {Kind::fixed, "/snap/bin/chromium"},
    {Kind::fixed, "/var/lib/flatpak/exports/bin/org.chromium.Chromium"},
    {Kind::under_variable, ".local/share/flatpak/exports/bin/org.chromium.Chromium", "HOME"},
    // Brave
    {Kind::on_path, "brave-browser"},
    {Kind::fixed, "/var/lib/flatpak/exports/bin/com.brave.Browser"},
    {Kind::under_variable, ".local/share/flatpak/exports/bin/com.brave.Browser", "HOME"},
};

}  // namespace detail

// Every place to try on `os`, in order of preference: browser by browser, and
// for each browser its places in the order given. Only the table a launcher
// uses is compiled into it.
template <base::Os os>
constexpr std::span<const Place> places() {
  if constexpr (os == base::Os::windows) {
    return detail::kWindows;
  } else {
    return detail::kLinux;
  }
}

}  // namespace browsers
