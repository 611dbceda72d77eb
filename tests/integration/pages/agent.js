// Reports the page to the stand-in service, then runs the script the test
// queues for it (GET /command) and posts each outcome back (POST /report).
(function () {
  var agent = Math.random().toString(36).slice(2) + Date.now().toString(36);

  function delay(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }

  // A request the web view dropped without an answer may never settle (a
  // frame load that failed can take the page's requests in flight along):
  // each is given up after a while and made again. The stand-in answers a
  // poll within 2 s.
  function patience() { return AbortSignal.timeout(10000); }

  // A request in flight can be dropped when the web view refuses a
  // navigation of the page, so a report is sent again until it arrives.
  async function report(kind, data) {
    var body = JSON.stringify({ kind: kind, agent: agent, page: location.href, data: data });
    for (var attempt = 0; attempt < 20; attempt++) {
      try {
        await fetch("/report", {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: body,
          signal: patience()
        });
        return;
      } catch (e) {
        await delay(100);
      }
    }
  }

  function text(e) {
    return typeof e === "string" ? e : String(e && e.message !== undefined ? e.message : e);
  }

  var bridge = window.__MIREL_DESKTOP__;
  report("loaded", {
    href: location.href,
    title: document.title,
    userAgent: navigator.userAgent,
    innerWidth: window.innerWidth,
    innerHeight: window.innerHeight,
    bridgeAtFirstScript: window.__bridgeAtFirstScript,
    bridgeKeys: bridge ? Object.keys(bridge) : null,
    bridgeVersion: bridge ? bridge.version : null
  });

  window.__agentReport = report;

  // Commands carry increasing ids; a command is asked for again until a
  // poll past it succeeds, so each one runs once even if an answer is lost.
  var done = 0;

  async function loop() {
    for (;;) {
      var response;
      try {
        response = await fetch("/command?agent=" + agent + "&after=" + done,
                               { cache: "no-store", signal: patience() });
      } catch (e) {
        await delay(200);
        continue;
      }
      if (response.status !== 200) continue;
      var command;
      try {
        command = await Promise.race([response.json(), delay(10000).then(function () {
          throw new Error("no body");
        })]);
      } catch (e) {
        continue;
      }
      if (command.id <= done) continue;
      done = command.id;
      var outcome = { id: command.id };
      try {
        outcome.value = await (0, eval)(command.code);
        outcome.ok = true;
      } catch (e) {
        outcome.ok = false;
        outcome.error = text(e);
      }
      try {
        JSON.stringify(outcome);
      } catch (e) {
        outcome.value = String(outcome.value);
      }
      await report("result", outcome);
    }
  }
  loop();
})();
