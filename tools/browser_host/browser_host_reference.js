// Reads hosts, one a line, and writes for each how Node's URL parser (a
// WHATWG URL implementation, as browsers run) takes http://HOST/: "ok HOST"
// with the host as it writes it, or "fail".
"use strict";
const fs = require("fs");

const lines = fs.readFileSync(process.argv[2], "latin1").split("\n");
if (lines[lines.length - 1] === "") lines.pop();
const out = lines.map((host) => {
  try {
    return "ok " + new URL("http://" + host + "/").hostname;
  } catch (e) {
    return "fail";
  }
});
process.stdout.write(out.join("\n") + "\n");
