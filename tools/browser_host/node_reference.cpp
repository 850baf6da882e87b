/*
 * Writes the hosts to a temporary file, one per line, runs a Node script on it and turns each line
 * of output into a reading. Readings match hosts by position alone, so a host must not hold a line
 * break.
 */
#include "tools/browser_host/node_reference.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace browser_host {

std::vector<std::optional<std::string>> node_readings(const std::vector<std::string>& hosts) {
  char path[] = "/tmp/browser-host-corpus-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  {
    // The inner block ends the stream's life, which flushes and closes the file before Node opens
    // it.
    std::ofstream file(path, std::ios::binary);
    for (const std::string& host : hosts) file << host << '\n';
  }
  std::string command = std::string("'" NODE_EXECUTABLE "' '" SOURCE_DIR
                                    "/tools/browser_host/browser_host_reference.js' '") +
                        path + "'";
  // Each line is "ok HOST", with the host as Node writes it, or "fail".
  std::vector<std::optional<std::string>> readings;
  auto add = [&](const std::string& line) {
    readings.push_back(line.starts_with("ok ") ? std::optional(line.substr(3)) : std::nullopt);
  };
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
      // Only a finished line counts, so output cut off midway adds no reading for its last line.
      if (c == '\n') {
        add(line);
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    pclose(pipe);
  }
  std::remove(path);
  return readings;
}

}  // namespace browser_host
