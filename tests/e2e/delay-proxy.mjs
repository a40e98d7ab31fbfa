// A TCP forwarder that holds every chunk for `oneWayMs` in each direction: a
// network with 2 × oneWayMs of round trip in front of a local server (a store
// server in the cloud, say). TLS passes through untouched.
import { createConnection, createServer } from "node:net";

/** Forwards 127.0.0.1:port to `targetPort`; `stop()` closes every connection. */
export async function startDelayProxy(targetPort, oneWayMs = 20) {
  const sockets = new Set();
  let opened = 0;
  const delayed = (from, to) => {
    // Equal delays keep the order: timers of one duration fire in the order set.
    from.on("data", (chunk) => setTimeout(() => to.writable && to.write(chunk), oneWayMs));
    from.on("end", () => setTimeout(() => to.end(), oneWayMs));
    from.on("error", () => to.destroy());
  };
  const server = createServer((client) => {
    opened += 1;
    const upstream = createConnection({ host: "127.0.0.1", port: targetPort });
    for (const s of [client, upstream]) {
      s.setNoDelay(true);
      sockets.add(s);
      s.on("close", () => sockets.delete(s));
    }
    delayed(client, upstream);
    delayed(upstream, client);
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  return {
    port: server.address().port,
    roundTripMs: 2 * oneWayMs,
    /** Connections opened through the proxy so far (a new one costs round trips of its own). */
    get opened() {
      return opened;
    },
    stop() {
      for (const s of sockets) s.destroy();
      server.close();
    },
  };
}
