#include "path/windows_path.h"

#include <algorithm>
#include <vector>

#include "text/ascii.h"

namespace path::windows {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_drive(std::string_view s) {
  return s.size() >= 2 && text::is_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (text::to_lower(s[i]) != prefix[i]) return false;
  }
  return true;
}

// Splits off the next element of `rest`, skipping leading separators.
std::string_view take_element(std::string_view& rest) {
  while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
  size_t end = 0;
  while (end < rest.size() && !is_separator(rest[end])) ++end;
  std::string_view element = rest.substr(0, end);
  rest.remove_prefix(end);
  return element;
}

// Appends "server\share\" (or "server\" when there is no share) to `root`.
// The server name starts right after the two leading separators, even when
// empty: skipping more would let "///?/x" pass for the "\\?\" prefix.
void take_share(std::string_view& rest, std::string& root) {
  size_t end = 0;
  while (end < rest.size() && !is_separator(rest[end])) ++end;
  root += rest.substr(0, end);
  rest.remove_prefix(end);
  root += '\\';
  std::string_view share = take_element(rest);
  if (share.empty()) return;
  root += share;
  root += '\\';
}

struct Parsed {
  std::string root;  // "", "\", "C:", "C:\", "\\server\share\", "\\?\C:\", ...
  std::vector<std::string_view> elements;
};

Parsed parse(std::string_view path) {
  Parsed p;
  std::string_view rest = path;
  auto is_prefix = [&](std::string_view s) {
    return s.size() >= 4 && is_separator(s[0]) && is_separator(s[1]) &&
           (s[2] == '?' || s[2] == '.') && is_separator(s[3]);
  };
  if (is_prefix(rest)) {
    p.root = std::string("\\\\") + rest[2] + "\\";
    rest.remove_prefix(4);
    while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
    if (starts_with_nocase(rest, "unc") && (rest.size() == 3 || is_separator(rest[3]))) {
      rest.remove_prefix(std::min<size_t>(rest.size(), 4));
      p.root += "UNC\\";
      take_share(rest, p.root);
    } else if (!rest.empty()) {
      // The drive ("C:") or device ("pipe") is part of the root, verbatim.
      p.root += take_element(rest);
      p.root += '\\';
    }
  } else if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
    p.root = "\\\\";
    rest.remove_prefix(2);
    take_share(rest, p.root);
  } else if (is_drive(rest)) {
    p.root = std::string(rest.substr(0, 2));
    rest.remove_prefix(2);
    if (!rest.empty() && is_separator(rest.front())) p.root += '\\';
  } else if (!rest.empty() && is_separator(rest.front())) {
    p.root = "\\";
  }
  while (!rest.empty()) {
    std::string_view element = take_element(rest);
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!p.elements.empty() && p.elements.back() != "..") {
        p.elements.pop_back();
        continue;
      }
      if (!p.root.empty()) continue;  // nothing lies above a root
    }
    p.elements.push_back(element);
  }
  return p;
}

std::string format(const Parsed& p) {
  std::string out = p.root;
  // "C:x" as the first element of a relative path must not read as a drive.
  if (out.empty() && !p.elements.empty() && is_drive(p.elements.front())) out = ".\\";
  for (size_t i = 0; i < p.elements.size(); ++i) {
    if (i > 0) out += '\\';
    out += p.elements[i];
  }
  if (out.empty()) out = ".";
  return out;
}

}  // namespace

std::string clean(std::string_view path) { return format(parse(path)); }

bool is_absolute(std::string_view path) {
  std::string root = parse(path).root;
  // "\\server\share\" or "\\?\C:\", not "\\\" with no server name
  if (root.starts_with("\\\\")) return root.size() > 3 && root[2] != '\\';
  return root.size() == 3 && is_drive(root);
}

std::string join(std::string_view directory, std::string_view relative) {
  if (directory.empty()) return clean(relative);
  std::string joined(directory);
  joined += '\\';
  joined += relative;
  return clean(joined);
}

std::string directory_of(std::string_view path) {
  Parsed p = parse(path);
  if (!p.elements.empty()) p.elements.pop_back();
  return format(p);
}

std::string extended(std::string_view path) {
  std::string cleaned = clean(path);
  std::string_view c = cleaned;
  if (c.starts_with("\\\\?\\") || c.starts_with("\\\\.\\")) return cleaned;
  if (c.starts_with("\\\\")) return "\\\\?\\UNC\\" + cleaned.substr(2);
  if (is_drive(c) && c.size() >= 3 && c[2] == '\\') return "\\\\?\\" + cleaned;
  return cleaned;
}

}  // namespace path::windows
