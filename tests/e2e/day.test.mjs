import { it } from "node:test";
import { runScenario } from "./scenario.mjs";

it("a cashier's whole day: sales, a crash, held and credit sales, collection, expense, register close", () => runScenario("day", 300000));
