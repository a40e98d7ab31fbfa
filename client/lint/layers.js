// The client's folders form layers: a folder imports only from its own and
// lower ones, so no two folders import each other. `no-cycle` also keeps
// files free of runtime import cycles within a folder. Tests are outside
// both: nothing imports them, so they close no cycle.
import fs from "node:fs";
import path from "node:path";

/** Lowest first. `app` wires the areas into the shell; the entry files sit on top. */
export const layerOrder = ["core", "shell", "receipts", "sales", "backoffice", "app"];

const extensions = [".ts", ".tsx", "/index.ts", "/index.tsx"];

function srcRoot(file) {
  const at = file.lastIndexOf(`${path.sep}src${path.sep}`);
  return at < 0 ? null : file.slice(0, at + 5);
}

/** The layer of a file under src, or null when it is not in one (entry files, tests' setup). */
function layerOf(file) {
  const root = srcRoot(file);
  if (root === null) return null;
  const folder = path.relative(root, file).split(path.sep)[0];
  const rank = layerOrder.indexOf(folder);
  return rank < 0 ? null : { folder, rank };
}

function resolveImport(fromFile, spec) {
  if (!spec.startsWith(".")) return null;
  const base = path.resolve(path.dirname(fromFile), spec);
  if (/\.(ts|tsx)$/.test(base) && fs.existsSync(base)) return base;
  for (const ext of extensions) if (fs.existsSync(base + ext)) return base + ext;
  return null;
}

const isTest = (file) => /\.test\.tsx?$/.test(file) || file.includes(`${path.sep}testing${path.sep}`);

// Runtime imports of a file read from disk, cached by modification time.
const importCache = new Map();
const importPattern = /(?:^|[\n;])\s*(import|export)\s+(type\s+)?([^;"']*?)\s*from\s*["']([^"']+)["']/g;

function runtimeImports(file) {
  let stat;
  try {
    stat = fs.statSync(file);
  } catch {
    return [];
  }
  const cached = importCache.get(file);
  if (cached && cached.mtime === stat.mtimeMs) return cached.imports;
  const source = fs.readFileSync(file, "utf8");
  const imports = [];
  for (const match of source.matchAll(importPattern)) {
    if (match[2]) continue;
    const names = match[3].match(/^\{([^}]*)\}$/);
    // `import { type A, type B }` is erased like `import type`.
    if (names && names[1].split(",").every((n) => n.trim() === "" || /^type\s/.test(n.trim()))) continue;
    const target = resolveImport(file, match[4]);
    if (target) imports.push(target);
  }
  importCache.set(file, { mtime: stat.mtimeMs, imports });
  return imports;
}

/** A path of runtime imports from `start` back to `file`, or null. */
function cycleThrough(file, start) {
  const seen = new Set();
  const walk = (at, trail) => {
    if (at === file) return trail;
    if (seen.has(at) || isTest(at)) return null;
    seen.add(at);
    for (const next of runtimeImports(at)) {
      const found = walk(next, [...trail, next]);
      if (found) return found;
    }
    return null;
  };
  return walk(start, [start]);
}

function typeOnly(node) {
  if (node.importKind === "type" || node.exportKind === "type") return true;
  const specifiers = node.specifiers ?? [];
  return specifiers.length > 0 && specifiers.every((s) => s.importKind === "type" || s.exportKind === "type");
}

const direction = {
  meta: {
    type: "problem",
    messages: {
      upward: "{{from}} may not import from {{to}}: folders import only from lower layers ({{order}}).",
    },
    schema: [],
  },
  create(context) {
    const file = context.filename;
    const own = layerOf(file);
    // A test may reach up to the areas it exercises together; nothing imports a test.
    if (own === null || /\.test\.tsx?$/.test(file)) return {};
    const check = (node) => {
      if (!node.source) return;
      const target = resolveImport(file, node.source.value);
      const theirs = target && layerOf(target);
      if (theirs && theirs.rank > own.rank) {
        context.report({
          node: node.source,
          messageId: "upward",
          data: { from: own.folder, to: theirs.folder, order: layerOrder.join(" < ") },
        });
      }
    };
    return { ImportDeclaration: check, ExportNamedDeclaration: check, ExportAllDeclaration: check };
  },
};

const noCycle = {
  meta: {
    type: "problem",
    messages: { cycle: "Import cycle: {{trail}}" },
    schema: [],
  },
  create(context) {
    const file = context.filename;
    if (isTest(file)) return {};
    const root = srcRoot(file) ?? path.dirname(file);
    const check = (node) => {
      if (!node.source || typeOnly(node)) return;
      const target = resolveImport(file, node.source.value);
      if (!target) return;
      const trail = cycleThrough(file, target);
      if (trail) {
        const names = [file, ...trail].map((f) => path.relative(root, f));
        context.report({ node: node.source, messageId: "cycle", data: { trail: names.join(" → ") } });
      }
    };
    return { ImportDeclaration: check, ExportNamedDeclaration: check, ExportAllDeclaration: check };
  },
};

export default { rules: { direction, "no-cycle": noCycle } };
