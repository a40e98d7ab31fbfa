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
    // Areas change the shell's state only through its named transitions.
    files: ["src/{receipts,sales,backoffice,app}/**/*.{ts,tsx}"],
    ignores: ["**/*.test.{ts,tsx}", "**/testing/**"],
    rules: {
      "no-restricted-syntax": [
        "error",
        {
          selector:
            "CallExpression[callee.property.name='setState'][callee.object.property.name='store'][callee.object.object.name='shell']",
          message: "Change the shell's state through one of its transitions (shell actions), not setState.",
        },
      ],
    },
  },
);
