// The fleet recipe's questions, answered by DuckDB over the files of
// `postcard_dump --json-split DIR`: the time-out rate and the 95th
// percentile round trip of each device. Then the answers go to Parquet with
// DuckDB's COPY and are read back from there.
//
//   node fleet_query.mjs DIR [--check]
//
// OMBRIX_NODE_MODULES names the folder whose node_modules holds
// @duckdb/node-api (scripts/install-deps.sh installs it into build/npm).
// With --check, every answer is held against the dump tool's own per-trace
// lines (DIR/traces.jsonl) and must equal them to the last digit: each
// device's time-out rate against its traces' counts, each trace's 95th
// percentile against its line's; exit status 1 when one differs.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import path from 'node:path';

const [dir, ...flags] = process.argv.slice(2);
if (!dir || flags.some((f) => f !== '--check')) {
  console.error('usage: node fleet_query.mjs DIR [--check]');
  process.exit(2);
}
const check = flags.includes('--check');
const modules = process.env.OMBRIX_NODE_MODULES || path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../build/npm');
const { DuckDBInstance } = createRequire(path.join(modules, 'package.json'))('@duckdb/node-api');

// The answers, in SQL any engine with JSON lines and window functions
// takes. A percentile is nearest-rank, as the dump tool's: the value of rank
// ceil(P / 100 * n) among the n sorted round trips, the rank computed in
// integers so that no rounding decides it.
const perDevice = `
  SELECT label,
         count(DISTINCT trace_id)::INTEGER AS traces,
         count(*)::INTEGER AS calls,
         (count(*) FILTER (WHERE timed_out))::INTEGER AS timed_out,
         (count(*) FILTER (WHERE timed_out)) / count(*) AS timeout_rate
  FROM exchanges GROUP BY label ORDER BY label`;
const p95Of = (group) => `
  WITH ranked AS (
    SELECT ${group}, round_trip_ms,
           row_number() OVER (PARTITION BY ${group} ORDER BY round_trip_ms) AS rank,
           count(*) OVER (PARTITION BY ${group}) AS answered
    FROM exchanges WHERE round_trip_ms IS NOT NULL)
  SELECT ${group}, max(round_trip_ms) FILTER (WHERE rank = (95 * answered + 99) // 100) AS p95_ms
  FROM ranked GROUP BY ${group} ORDER BY ${group}`;

const instance = await DuckDBInstance.create(':memory:');
const db = await instance.connect();
const rows = async (sql) => (await db.runAndReadAll(sql)).getRowObjectsJS();
const quoted = (file) => `'${file.replaceAll("'", "''")}'`;

await db.run(`CREATE TABLE exchanges AS SELECT * FROM read_json_auto(${quoted(path.join(dir, 'exchanges.jsonl'))})`);
const devices = await rows(perDevice);
const deviceP95 = new Map((await rows(p95Of('label'))).map((r) => [r.label, r.p95_ms]));
const traceP95 = await rows(p95Of('trace_id'));

console.log('device            traces   calls  timed out  time-out rate  p95 round trip');
for (const d of devices) {
  const p95 = deviceP95.get(d.label);
  console.log(`${String(d.label).padEnd(16)} ${String(d.traces).padStart(7)} ${String(d.calls).padStart(7)} ` +
              `${String(d.timed_out).padStart(10)} ${d.timeout_rate.toFixed(6).padStart(14)} ` +
              `${p95 == null ? '-' : p95.toFixed(3) + ' ms'}`);
}

// Parquet, for the engines of a larger fleet: written by COPY and read back,
// the same answers.
const parquet = path.join(dir, 'exchanges.parquet');
await db.run(`COPY exchanges TO ${quoted(parquet)} (FORMAT parquet)`);
await db.run(`CREATE TABLE from_parquet AS SELECT * FROM read_parquet(${quoted(parquet)})`);
await db.run('ALTER TABLE exchanges RENAME TO from_json');
await db.run('ALTER TABLE from_parquet RENAME TO exchanges');
const again = JSON.stringify([await rows(perDevice), await rows(p95Of('label'))]);
let failures = 0;
const fail = (what) => {
  console.log(`FAIL: ${what}`);
  failures += 1;
};
if (again !== JSON.stringify([devices, [...deviceP95].map(([label, p95_ms]) => ({ label, p95_ms }))])) {
  fail(`the Parquet file gives other answers: ${again}`);
}
console.log(`parquet: ${parquet} written by COPY and read back with the same answers`);

if (check) {
  // The dump tool's own lines, one per trace; the numbers kept as their text.
  const traces = readFileSync(path.join(dir, 'traces.jsonl'), 'ascii').trim().split('\n').map((line) => ({
    line: JSON.parse(line),
    p95Text: /"round_trip_p95_ms":([^,}]+)/.exec(line)[1],
  }));
  const ids = new Set(traces.map((t) => t.line.trace_id));
  if (ids.size !== traces.length || ids.has(null)) fail('the traces do not each have an id of their own');
  for (const d of devices) {
    const own = traces.filter((t) => t.line.label === d.label);
    const calls = own.reduce((n, t) => n + t.line.calls, 0);
    const timedOut = own.reduce((n, t) => n + t.line.timed_out, 0);
    if (own.length !== d.traces || calls !== d.calls || timedOut !== d.timed_out || timedOut / calls !== d.timeout_rate) {
      fail(`${d.label}: DuckDB ${d.traces} traces ${d.calls} calls ${d.timed_out} timed out (${d.timeout_rate}), ` +
           `--fleet ${own.length} traces ${calls} calls ${timedOut} timed out (${timedOut / calls})`);
    }
    const p95 = deviceP95.get(d.label);
    const p95Text = p95 == null ? 'null' : p95.toFixed(3);
    if (own.length === 1 && own[0].p95Text !== p95Text) fail(`${d.label}: DuckDB's p95 ${p95Text}, --fleet's ${own[0].p95Text}`);
  }
  for (const t of traceP95) {
    const line = traces.find((x) => x.line.trace_id === t.trace_id);
    if (!line || line.p95Text !== t.p95_ms.toFixed(3) || line.line.round_trip_p95_ms !== t.p95_ms) {
      fail(`trace ${t.trace_id}: DuckDB's p95 ${t.p95_ms}, --fleet's ${line ? line.p95Text : 'no line'}`);
    }
  }
  if (failures === 0) {
    console.log(`check: DuckDB's answers equal --fleet's to the last digit for ${devices.length} devices ` +
                `and ${traceP95.length} traces`);
  }
}
process.exit(failures === 0 ? 0 : 1);
