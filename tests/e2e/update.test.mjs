import { it } from "node:test";
import { runScenario } from "./scenario.mjs";

it("a portable build installs a signed update from its manifest and restarts into it", () => runScenario("update"));
