import { it } from "node:test";
import { runScenario } from "./scenario.mjs";

it("a sale is stored once through a lost answer and a crash; transfer, credit and held orders are paid", () => runScenario("checkout"));
