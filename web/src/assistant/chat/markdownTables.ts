// Pipe tables of a reply, cut out of its Markdown so they render as plain tables.

export type MarkdownBlock = { type: 'text'; text: string } | { type: 'table'; headers: string[]; rows: string[][] };

/** The cells of a table line: one outer "|" dropped at each end, split at every "|", each trimmed. */
export function markdownTableCells(line: string): string[] {
  let text = line.trim();
  if (text.startsWith('|')) text = text.slice(1);
  if (text.endsWith('|')) text = text.slice(0, -1);
  return text.split('|').map((cell) => cell.trim());
}

const isTableRow = (line: string) => line.includes('|') && markdownTableCells(line).length >= 2;

const isSeparatorRow = (line: string) => {
  const cells = markdownTableCells(line);
  return cells.length >= 2 && cells.every((cell) => /^:?-{3,}:?$/.test(cell.replace(/\s+/g, '')));
};

export function splitMarkdownTables(text: string): MarkdownBlock[] {
  const lines = text.split(/\r?\n/);
  const blocks: MarkdownBlock[] = [];
  let pending: string[] = [];
  const flush = () => {
    const joined = pending.join('\n').trim();
    if (joined) blocks.push({ type: 'text', text: joined });
    pending = [];
  };
  for (let index = 0; index < lines.length; index += 1) {
    const line = lines[index];
    const next = lines[index + 1];
    if (isTableRow(line) && next !== undefined && isSeparatorRow(next)) {
      flush();
      const headers = markdownTableCells(line);
      const rows: string[][] = [];
      index += 2;
      while (index < lines.length && isTableRow(lines[index])) {
        rows.push(markdownTableCells(lines[index]));
        index += 1;
      }
      index -= 1;
      blocks.push({ type: 'table', headers, rows });
      continue;
    }
    pending.push(line);
  }
  flush();
  return blocks.length > 0 ? blocks : [{ type: 'text', text }];
}
