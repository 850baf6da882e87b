// Reads hosts, one a line, and writes for each how Node's URL parser (a
// WHATWG URL implementation, as browsers run) takes http://HOST/: "ok HOST"
// with the host as it writes it, or "fail"; "fail punycode" when an xn--
// label is not even Punycode to Node's own decoder.
"use strict";
const fs = require("fs");
process.noDeprecation = true;
const punycode = require("punycode");

function undecodable(host) {
  return host.split(".").some((label) => {
    if (!label.toLowerCase().startsWith("xn--")) return false;
    // Node's URL parser, unlike its Punycode module, takes a '-' first as the
    // delimiter after no basic code points.
    let encoded = label.slice(4).toLowerCase();
    if (encoded.lastIndexOf("-") === 0) encoded = encoded.slice(1);
    try {
      punycode.decode(encoded);
      return false;
    } catch (e) {
      return true;
    }
  });
}

const lines = fs.readFileSync(process.argv[2], "latin1").split("\n");
if (lines[lines.length - 1] === "") lines.pop();
const out = lines.map((host) => {
  try {
    return "ok " + new URL("http://" + host + "/").hostname;
  } catch (e) {
    return undecodable(host) ? "fail punycode" : "fail";
  }
});
process.stdout.write(out.join("\n") + "\n");
