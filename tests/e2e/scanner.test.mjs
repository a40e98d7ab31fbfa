import { it } from "node:test";
import { runScenario } from "./scenario.mjs";

it("the camera scanner shows the camera and stops every track when it closes", () => runScenario("scanner"));
