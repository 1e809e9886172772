// Reads capdecode-cli's event exports with DuckDB, as an analyst would, and
// prints what the CLI tests compare: per file, the records per kind and each
// record's line, text and capture line. Extensions are never downloaded.
//   node read_events.mjs FILE.jsonl|FILE.csv ...
import { DuckDBInstance } from '@duckdb/node-api';

const instance = await DuckDBInstance.create(':memory:', {
  autoinstall_known_extensions: 'false',
  autoload_known_extensions: 'false',
});
const connection = await instance.connect();
// Declared where detection would guess wrong: bits and bytes look like numbers.
const columns = `{capture: 'VARCHAR', line: 'BIGINT', capture_line: 'BIGINT', kind: 'VARCHAR', text: 'VARCHAR',
  type: 'INTEGER', bytes: 'VARCHAR', step: 'INTEGER', time: 'BIGINT', port: 'VARCHAR', bits: 'VARCHAR',
  module: 'VARCHAR', code: 'VARCHAR', message: 'VARCHAR', drive: 'VARCHAR', doors: 'VARCHAR'}`;
const out = {};
for (const file of process.argv.slice(2)) {
  const quoted = `'${file.replaceAll("'", "''")}'`;
  const source = file.endsWith('.csv')
    ? `read_csv(${quoted}, header = true, columns = ${columns}, strict_mode = true)`
    : `read_json(${quoted}, format = 'newline_delimited', columns = ${columns})`;
  const kinds = await connection.runAndReadAll(`SELECT kind, count(*)::INTEGER AS n FROM ${source} GROUP BY kind`);
  const rows = await connection.runAndReadAll(
    `SELECT line::INTEGER AS line, text, capture_line::INTEGER AS capture_line, bits FROM ${source} ORDER BY line`);
  const counted = {};
  for (const row of kinds.getRowObjectsJson()) counted[row.kind] = row.n;
  out[file] = { kinds: counted, rows: rows.getRowObjectsJson() };
}
process.stdout.write(JSON.stringify(out));
