import { it } from "node:test";
import { runScenario } from "./scenario.mjs";

it("every money call is stored once through lost answers and a crash; a scanned product survives the receipt", () =>
  runScenario("money", 300000));
