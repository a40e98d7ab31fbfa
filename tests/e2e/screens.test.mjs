import { it } from "node:test";
import { runScenario } from "./scenario.mjs";

it("every screen, layer and dialog is pictured light and dark into build/screens/, laid out as meant", () =>
  runScenario("screens", 480000));
