#include "address/target.h"

#include "address/url.h"
#include "address/whitespace.h"
#include "identity.h"
#include "text/percent.h"
#include "text/utf8.h"

namespace address {
namespace {

constexpr std::string_view kMissingFile = "Brak server_address.txt. Wypakuj caly ZIP.";
constexpr std::string_view kInvalidAddress = "Nieprawidlowy adres w server_address.txt";
constexpr std::string_view kInvalidPort = "Nieprawidlowy port";

platform::Failure failure(std::string_view text) { return {std::string(text)}; }

// RFC 3986 (3.2.2) and DNS hold a registered name to 255 characters. It is
// counted here after percent-decoding, in code points: the ASCII form of
// those code points, label by label in punycode, is never shorter, so no name
// that DNS could hold as written is refused. An
// undecodable byte counts as one, as the U+FFFD it would become. The same
// count bounds an IP literal's text between its brackets, which for IPvFuture
// is otherwise unlimited. Unbounded, a host alone could make the launch URL
// too long for any command line.
constexpr std::size_t kMaxHostCodePoints = 255;

bool host_within_limit(std::string_view host) {
  const std::string bytes = text::percent::decode(host);
  std::string_view rest = bytes;
  std::size_t count = 0;
  while (!rest.empty()) {
    std::optional<text::utf8::Decoded> decoded = text::utf8::decode(rest);
    rest.remove_prefix(decoded ? decoded->length : 1);
    if (++count > kMaxHostCodePoints) return false;
  }
  return true;
}

// The address names a server's root and nothing more.
bool names_server_root(const Url& url) {
  std::string_view host = url.host;
  if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
  return (url.scheme == "http" || url.scheme == "https") && url.has_authority && !host.empty() &&
         host_within_limit(host) && !url.userinfo && url.query.value_or("").empty() &&
         url.fragment.value_or("").empty() && (url.path.empty() || url.path == "/");
}

bool valid_port(std::string_view digits) {
  unsigned long value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) return false;  // stops long before any overflow
  }
  return value >= 1;
}

}  // namespace

platform::Result<Url> server_root(std::string_view content) {
  std::string_view text = trim_white_space(strip_bom(content));
  std::optional<Url> url = parse(text);
  if (!url || !names_server_root(*url)) return failure(kInvalidAddress);
  if (url->port && !url->port->empty() && !valid_port(*url->port)) return failure(kInvalidPort);
  return std::move(*url);
}

std::string launch_url_for(Url server) {
  server.path = "/";
  server.query = form_encode({{"desktop", "1"}, {"launcher", LAUNCHER_ID}});
  server.fragment.reset();  // an empty "#" would otherwise be written back
  return write(server);
}

platform::Result<Url> read_server(platform::System& system, std::string_view path) {
  platform::FileRead file = system.read_file(path, kMaxFileSize);
  switch (file.outcome) {
    case platform::FileRead::Outcome::unreadable:
      return failure(kMissingFile);
    case platform::FileRead::Outcome::too_large:
      return failure(kInvalidAddress);
    case platform::FileRead::Outcome::read:
      break;
  }
  return server_root(file.bytes.view());
}

platform::Result<std::string> target(platform::System& system, std::string_view path) {
  platform::Result<Url> server = read_server(system, path);
  if (server.failed()) return platform::Failure{server.failure_text()};
  return launch_url_for(std::move(server).value());
}

}  // namespace address
