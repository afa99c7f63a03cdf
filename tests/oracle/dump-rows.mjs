#!/usr/bin/env node
// Prints a table's rows (or a file's table names) as read by an independent
// reader, in a canonical form the C++ tests compare with our engine:
//
//   node dump-rows.mjs mdb-reader|mdbtools FILE TABLE COL [COL...]
//   node dump-rows.mjs tables [--system] mdb-reader|mdbtools FILE
//
// One line per row, the named columns in the given order, separated by a tab.
// Each value escapes backslash, tab, newline and CR (\\ \t \n \r); null is \N.
// Lines are sorted by their UTF-8 bytes so row order never matters.
// mdbtools reads Jet3 text in the charset named by MDB_JET3_CHARSET; the
// caller's environment is passed through unchanged.
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";

const USAGE =
  "usage: node dump-rows.mjs mdb-reader|mdbtools FILE TABLE COL [COL...]\n" +
  "       node dump-rows.mjs tables [--system] mdb-reader|mdbtools FILE";

class Failure extends Error {}

function escapeValue(v) {
  if (v === null || v === undefined) return "\\N";
  return String(v).replace(/[\\\t\n\r]/g, (c) => ({ "\\": "\\\\", "\t": "\\t", "\n": "\\n", "\r": "\\r" })[c]);
}

// Byte order of the UTF-8 form; JS string order differs above U+FFFF.
function sortedBytewise(lines) {
  return lines
    .map((l) => [Buffer.from(l, "utf8"), l])
    .sort((a, b) => Buffer.compare(a[0], b[0]))
    .map((p) => p[1]);
}

function print(lines) {
  process.stdout.write(lines.map((l) => l + "\n").join(""));
}

// Non-text values only need to be stable per reader: the tests compare Text
// and Memo across readers, where both give the stored string.
function readerValue(v) {
  if (v === null || v === undefined) return null;
  if (typeof v === "string") return v;
  if (typeof v === "boolean") return v ? "1" : "0";
  if (typeof v === "number" || typeof v === "bigint") return String(v);
  if (v instanceof Date) return v.toISOString();
  if (Buffer.isBuffer(v)) return v.toString("hex").toUpperCase();
  return JSON.stringify(v, (_k, x) => (typeof x === "bigint" ? String(x) : x));
}

function run(cmd, args) {
  const r = spawnSync(cmd, args, { env: process.env, maxBuffer: 1 << 30 });
  if (r.error) throw new Failure(`${cmd}: ${r.error.message}`);
  const err = r.stderr.toString("utf8").trim();
  if (r.status !== 0)
    throw new Failure(`${cmd} ${args.join(" ")} failed (${r.signal ?? "exit " + r.status})${err ? ": " + err : ""}`);
  return r.stdout.toString("utf8");
}

async function openReader(file) {
  let MDBReader;
  try {
    ({ default: MDBReader } = await import("mdb-reader"));
  } catch (e) {
    throw new Failure(`mdb-reader is not installed (run npm install in tests/oracle): ${e.message}`);
  }
  return new MDBReader(readFileSync(file));
}

async function tables(which, file, system) {
  if (which === "mdb-reader") {
    const reader = await openReader(file);
    return reader.getTableNames({ normalTables: true, systemTables: system, linkedTables: false });
  }
  const out = run("mdb-tables", system ? ["-S", "-1", file] : ["-1", file]);
  return out.split("\n").filter((l) => l !== "");
}

function checkColumns(table, known, columns) {
  const missing = columns.filter((c) => !known.includes(c));
  if (missing.length) throw new Failure(`table ${table} has no column ${missing.join(", ")}`);
}

async function rows(which, file, table, columns) {
  if (which === "mdb-reader") {
    const reader = await openReader(file);
    const t = reader.getTable(table);
    checkColumns(table, t.getColumnNames(), columns);
    return t.getData({ columns }).map((row) => columns.map((c) => readerValue(row[c])));
  }
  // mdb-json leaves null columns out of a row's object, so a name that is not
  // a column must be caught here; the export header lists the real ones.
  const header = run("mdb-export", ["-d", "\t", "-Q", file, table]).split("\n")[0];
  checkColumns(table, header.split("\t"), columns);
  const out = run("mdb-json", [file, table]);
  return out
    .split("\n")
    .filter((l) => l.trim() !== "")
    .map((l, i) => {
      let obj;
      try {
        obj = JSON.parse(l);
      } catch (e) {
        throw new Failure(`mdb-json row ${i + 1} of ${table} is not JSON: ${e.message}`);
      }
      return columns.map((c) => (Object.hasOwn(obj, c) ? readerValue(obj[c]) : null));
    });
}

function readerName(name) {
  if (name !== "mdb-reader" && name !== "mdbtools") throw new Failure(`unknown reader "${name}"\n${USAGE}`);
  return name;
}

async function main(argv) {
  if (argv[0] === "tables") {
    const rest = argv.slice(1);
    const system = rest[0] === "--system";
    if (system) rest.shift();
    if (rest.length !== 2) throw new Failure(USAGE);
    print(sortedBytewise(await tables(readerName(rest[0]), rest[1], system)));
    return;
  }
  if (argv.length < 4) throw new Failure(USAGE);
  const [which, file, table, ...columns] = argv;
  const values = await rows(readerName(which), file, table, columns);
  print(sortedBytewise(values.map((r) => r.map(escapeValue).join("\t"))));
}

try {
  await main(process.argv.slice(2));
} catch (e) {
  process.stderr.write(`dump-rows: ${e instanceof Error ? e.message : e}\n`);
  process.exitCode = 1;
}
