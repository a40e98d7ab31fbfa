import { it } from "node:test";
import { runScenario } from "./scenario.mjs";

it("a cashier signs in, opens the register, restarts, re-logs in after expiry and logs out", () => runScenario("shell"));
