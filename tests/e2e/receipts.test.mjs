import { it } from "node:test";
import { runScenario } from "./scenario.mjs";

it("a sale prints its receipt picture at the roll width, the drawer test kicks the drawer, an expense is booked and the register close prints its summary", () => runScenario("receipts"));
