#include "browsers/places.h"

namespace browsers {
namespace {

using Kind = Place::Kind;

constexpr Place kWindows[] = {
    // Microsoft Edge
    {Kind::under_variable, "Microsoft/Edge/Application/msedge.exe", "ProgramFiles(x86)"},
    {Kind::under_variable, "Microsoft/Edge/Application/msedge.exe", "ProgramFiles"},
    {Kind::under_variable, "Microsoft/Edge/Application/msedge.exe", "LOCALAPPDATA"},
    // Google Chrome
    {Kind::under_variable, "Google/Chrome/Application/chrome.exe", "ProgramFiles(x86)"},
    {Kind::under_variable, "Google/Chrome/Application/chrome.exe", "ProgramFiles"},
    {Kind::under_variable, "Google/Chrome/Application/chrome.exe", "LOCALAPPDATA"},
};

constexpr Place kLinux[] = {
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

}  // namespace

std::span<const Place> places(base::Os os) {
  switch (os) {
    case base::Os::windows:
      return kWindows;
    case base::Os::gnu_linux:
      return kLinux;
  }
  return {};
}

}  // namespace browsers
