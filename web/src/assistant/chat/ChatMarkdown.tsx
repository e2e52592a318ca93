// An entry's text: pipe tables as plain tables, the rest as Markdown limited to
// a few harmless elements (raw HTML is dropped, unsafe link targets emptied,
// other elements unwrapped so their text stays). Links open in a new window.
import Markdown, { type Components } from 'react-markdown';
import { splitMarkdownTables } from './markdownTables';

export const CHAT_MARKDOWN_ELEMENTS = ['a', 'blockquote', 'br', 'code', 'em', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'li', 'ol', 'p', 'pre', 'strong', 'ul'];

const components: Components = {
  a: ({ node: _node, ...props }) => <a {...props} target="_blank" rel="noreferrer" />,
};

export function ChatMarkdown({ text }: { text: string }) {
  return (
    <>
      {splitMarkdownTables(text).map((block, index) =>
        block.type === 'table' ? (
          <div className="ai-markdown-table" key={index}>
            <table>
              <thead>
                <tr>
                  {block.headers.map((header, cell) => (
                    <th key={cell}>{header}</th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {block.rows.map((row, rowIndex) => (
                  <tr key={rowIndex}>
                    {block.headers.map((_header, cell) => (
                      <td key={cell}>{row[cell] ?? ''}</td>
                    ))}
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        ) : (
          <Markdown key={index} allowedElements={CHAT_MARKDOWN_ELEMENTS} unwrapDisallowed components={components}>
            {block.text}
          </Markdown>
        ),
      )}
    </>
  );
}
