// The interface's folders are layers: a module imports only from its own
// folder and from the layers below it, and the two subsystems of the middle
// layer (the scene and media) never import each other. Type-only imports
// count too: a type that both sides need lives below both.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const SRC = path.dirname(fileURLToPath(import.meta.url));

/** Bottom first; folders of one layer may not import each other. */
const LAYERS: readonly (readonly string[])[] = [
  ['bridge', 'json', 'dom', 'i18n', 'styles'],
  ['model'],
  ['kit'],
  ['scene', 'media'],
  ['assistant'],
  ['shell'],
  ['boot'],
  ['pages', 'main.tsx'],
];

const layerOf = new Map(LAYERS.flatMap((folders, rank) => folders.map((folder) => [folder, rank] as const)));

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(full);
    return /\.(ts|tsx)$/.test(entry.name) && !entry.name.endsWith('.d.ts') ? [full] : [];
  });
}

function isFile(candidate: string): boolean {
  try {
    return statSync(candidate).isFile();
  } catch {
    return false;
  }
}

function resolveRelative(from: string, specifier: string): string | null {
  const base = path.resolve(path.dirname(from), specifier);
  const candidates = [base, `${base}.ts`, `${base}.tsx`, path.join(base, 'index.ts'), path.join(base, 'index.tsx')];
  return candidates.find(isFile) ?? null;
}

/** Every relative module a file names: imports, re-exports, dynamic imports and mocks. */
function importedSpecifiers(file: string): string[] {
  const source = ts.createSourceFile(file, readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true);
  const found: string[] = [];
  const visit = (node: ts.Node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier && ts.isStringLiteral(node.moduleSpecifier)) {
      found.push(node.moduleSpecifier.text);
    } else if (ts.isCallExpression(node) && node.arguments.length > 0 && ts.isStringLiteralLike(node.arguments[0])) {
      const callee = node.expression.getText(source);
      if (node.expression.kind === ts.SyntaxKind.ImportKeyword || callee === 'vi.mock' || callee === 'vi.importActual') found.push(node.arguments[0].text);
    } else if (ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument) && ts.isStringLiteral(node.argument.literal)) {
      found.push(node.argument.literal.text);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found.filter((specifier) => specifier.startsWith('.'));
}

/** The relative modules a file evaluates before itself: static imports and re-exports that bring a value. */
function valueImports(file: string): string[] {
  const source = ts.createSourceFile(file, readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, false);
  const onlyTypes = (elements: ts.NodeArray<ts.ImportSpecifier | ts.ExportSpecifier>) => elements.length > 0 && elements.every((element) => element.isTypeOnly);
  return source.statements.flatMap((statement) => {
    if (ts.isImportDeclaration(statement) && ts.isStringLiteral(statement.moduleSpecifier)) {
      const clause = statement.importClause;
      const typeOnly = clause !== undefined && (clause.isTypeOnly || (!clause.name && clause.namedBindings !== undefined && ts.isNamedImports(clause.namedBindings) && onlyTypes(clause.namedBindings.elements)));
      return typeOnly ? [] : [statement.moduleSpecifier.text];
    }
    if (ts.isExportDeclaration(statement) && statement.moduleSpecifier && ts.isStringLiteral(statement.moduleSpecifier)) {
      const typeOnly = statement.isTypeOnly || (statement.exportClause !== undefined && ts.isNamedExports(statement.exportClause) && onlyTypes(statement.exportClause.elements));
      return typeOnly ? [] : [statement.moduleSpecifier.text];
    }
    return [];
  }).filter((specifier) => specifier.startsWith('.'));
}

const topFolder = (file: string) => path.relative(SRC, file).split(path.sep)[0];

describe('interface layers', () => {
  const files = sourceFiles(SRC).filter((file) => file !== fileURLToPath(import.meta.url));

  it('places every top-level folder in a layer', () => {
    const unplaced = [...new Set(files.map(topFolder))].filter((folder) => !layerOf.has(folder));
    expect(unplaced).toEqual([]);
  });

  it('imports only from the same folder or a lower layer', () => {
    const offending: string[] = [];
    let crossing = 0;
    for (const file of files) {
      const from = topFolder(file);
      for (const specifier of importedSpecifiers(file)) {
        const target = resolveRelative(file, specifier);
        if (!target || !target.startsWith(SRC + path.sep)) continue;
        const to = topFolder(target);
        if (to === from) continue;
        crossing += 1;
        const rankFrom = layerOf.get(from) ?? -1;
        const rankTo = layerOf.get(to) ?? Infinity;
        if (rankTo >= rankFrom) offending.push(`${path.relative(SRC, file)} -> ${path.relative(SRC, target)}`);
      }
    }
    expect(offending).toEqual([]);
    // The walk found the imports it judges (a parser that found none would pass vacuously).
    expect(crossing).toBeGreaterThan(100);
  });

  it('evaluates no module inside its own imports (type-only references may run back)', () => {
    const modules = files.filter((file) => !/\.test\.tsx?$/.test(file));
    const edges = new Map(modules.map((file) => [file, valueImports(file).map((specifier) => resolveRelative(file, specifier)).filter((target): target is string => target !== null)]));
    // Depth-first walk; a grey module met again closes a cycle.
    const state = new Map<string, 'grey' | 'black'>();
    const cycles: string[] = [];
    const walk = (file: string, trail: string[]) => {
      state.set(file, 'grey');
      for (const next of edges.get(file) ?? []) {
        if (state.get(next) === 'grey') cycles.push([...trail.slice(trail.indexOf(next)), next].map((step) => path.relative(SRC, step)).join(' -> '));
        else if (!state.has(next)) walk(next, [...trail, next]);
      }
      state.set(file, 'black');
    };
    for (const file of modules) if (!state.has(file)) walk(file, [file]);
    expect(cycles).toEqual([]);
  });
});
