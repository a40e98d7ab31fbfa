import { it } from "node:test";
import { runScenario } from "./scenario.mjs";

it("a cashier scans, searches, browses the catalog, edits the cart, adds a customer, and survives a crash", () => runScenario("counter"));
