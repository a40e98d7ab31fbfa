import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import layers from "./lint/layers.js";

export default tseslint.config(
  { ignores: ["dist", "node_modules"] },
  js.configs.recommended,
  ...tseslint.configs.strict,
  {
    files: ["src/**/*.{ts,tsx}"],
    languageOptions: { globals: globals.browser },
    plugins: { "react-hooks": reactHooks, layers },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "layers/direction": "error",
      "layers/no-cycle": "error",
    },
  },
  {
    // Every host call goes through the platform seam.
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/core/platform.ts", "src/core/host.ts", "**/*.test.{ts,tsx}", "**/testing/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              group: ["**/host", "./host"],
              importNames: ["invoke", "listen"],
              message: "Call the host through core/platform.ts.",
            },
          ],
        },
      ],
    },
  },
  {
    // Areas change the shell's state only through its named transitions, and
    // another runtime's only through its actions.
    files: ["src/{receipts,sales,backoffice,app}/**/*.{ts,tsx}"],
    ignores: ["**/*.test.{ts,tsx}", "**/testing/**"],
    rules: {
      "no-restricted-syntax": [
        "error",
        {
          selector: "MemberExpression[property.name='setState'][object.type='MemberExpression'][object.property.name='store']",
          message:
            "Change another part's state through its actions (the shell's through its named transitions), not its store's setState.",
        },
      ],
    },
  },
);
