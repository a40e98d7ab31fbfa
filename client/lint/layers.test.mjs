// The layer rules on a small tree: an upward import and a runtime cycle are
// errors; a type-only import closes no cycle.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { ESLint } from "eslint";
import tseslint from "typescript-eslint";
import layers from "./layers.js";

function tree(files) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "layers-"));
  for (const [name, body] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, "src", name)), { recursive: true });
    fs.writeFileSync(path.join(root, "src", name), body);
  }
  return root;
}

async function lint(root) {
  const eslint = new ESLint({
    cwd: root,
    overrideConfigFile: true,
    overrideConfig: [
      {
        files: ["src/**/*.ts"],
        languageOptions: { parser: tseslint.parser },
        plugins: { layers },
        rules: { "layers/direction": "error", "layers/no-cycle": "error" },
      },
    ],
  });
  const results = await eslint.lintFiles(["src/**/*.ts"]);
  return results.flatMap((r) => r.messages.map((m) => `${path.relative(root, r.filePath)}: ${m.ruleId}`)).sort();
}

test("an upward import and a runtime cycle fail; type-only imports and tests do not", async () => {
  const root = tree({
    "core/a.ts": 'import { b } from "./b";\nexport const a = () => b;\n',
    "core/b.ts": 'import { a } from "./a";\nexport const b = () => a;\n',
    "core/c.ts": 'import type { D } from "./d";\nexport type C = D;\n',
    "core/d.ts": 'import { type C } from "./c";\nexport type D = C | 1;\n',
    "shell/s.ts": 'import { x } from "../sales/x";\nexport const s = x;\n',
    "sales/x.ts": 'import { a } from "../core/a";\nexport const x = a;\n',
    "shell/s.test.ts": 'import { x } from "../sales/x";\nexport const t = x;\n',
  });
  try {
    assert.deepEqual(await lint(root), [
      "src/core/a.ts: layers/no-cycle",
      "src/core/b.ts: layers/no-cycle",
      "src/shell/s.ts: layers/direction",
    ]);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});
