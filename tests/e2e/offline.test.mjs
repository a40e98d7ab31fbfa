import { it } from "node:test";
import { runScenario } from "./scenario.mjs";

it("sells cash through an outage of the store and sends each kept sale once when it answers again", () =>
  runScenario("offline", 300000));
