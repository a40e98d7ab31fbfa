import { it } from "node:test";
import { runScenario } from "./scenario.mjs";

it("a scan over typed text, the cart keys on a clicked line button, and Ctrl+Enter after a quick-cash click", () => runScenario("keys"));
