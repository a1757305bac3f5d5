// The workbench page's script. It computes nothing of the calibration: it
// keeps the design (the choices, the undo history, the browser's copy),
// passes each change to Quorvin's C++ core (compiled to WebAssembly, in the
// page as QuorvinCore) and draws what the core replies: the report's parts,
// the point rows, the plan's primitives, the files to download. The core's
// operations are described in src/report/workbench/WorkbenchSession.h.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const languageKey = "quorvin-workbench:language";

  // The page's language: the one chosen on the page (kept in the browser),
  // else the one quorvin-report wrote it in (data-language on the html
  // element), else the first of the browser's languages the page has, else
  // English.
  function pageLanguage() {
    const known = (code) => {
      const base = String(code || "").toLowerCase().split("-")[0];
      return QUORVIN_LANGUAGES.indexOf(base) >= 0 ? base : null;
    };
    const store = storage();
    let kept = null;
    try {
      kept = store ? store.getItem(languageKey) : null;
    } catch (e) {
      kept = null;
    }
    if (known(kept)) return known(kept);
    if (known(document.documentElement.dataset.language)) {
      return known(document.documentElement.dataset.language);
    }
    for (const code of navigator.languages || [navigator.language]) {
      if (known(code)) return known(code);
    }
    return QUORVIN_LANGUAGES[0];
  }
  const language = pageLanguage();
  const strings = QUORVIN_STRINGS[language];

  // A text of the string table, {0}, {1}... replaced by values.
  function text(key, ...values) {
    const template = Object.prototype.hasOwnProperty.call(strings, key) ? strings[key] : key;
    return template.replace(/\{(\d+)\}/g, (m, i) => String(values[Number(i)]));
  }

  function fillTexts() {
    document.documentElement.lang = text("page.lang");
    document.title = text("title");
    for (const element of document.querySelectorAll("[data-text]")) {
      element.textContent = text(element.dataset.text);
    }
    for (const element of document.querySelectorAll("[data-title]")) {
      element.title = text(element.dataset.title);
    }
    const choice = $("language");
    choice.value = language;
    choice.addEventListener("change", () => {
      const store = storage();
      try {
        if (store) store.setItem(languageKey, choice.value);
      } catch (e) {
        // Without storage the page keeps its language.
      }
      window.location.reload();
    });
    $("plan").setAttribute("aria-label", text("aria.plan"));
    $("table-frame").setAttribute("aria-label", text("aria.table"));
  }

  // ------------------------------------------------------------ the core

  let core = null;
  let session = 0;

  function putString(value) {
    const size = core.lengthBytesUTF8(value) + 1;
    const pointer = core._malloc(size);
    core.stringToUTF8(value, pointer, size);
    return pointer;
  }

  // Calls operation op of the core with request (an object) and the bytes
  // of a file (a Uint8Array, or nothing); returns the reply as an object.
  function call(op, request, bytes) {
    const opPointer = putString(op);
    const requestPointer = putString(JSON.stringify(request || {}));
    let dataPointer = 0;
    let size = 0;
    if (bytes && bytes.length > 0) {
      size = bytes.length;
      dataPointer = core._malloc(size);
      core.HEAPU8.set(bytes, dataPointer);
    }
    try {
      return JSON.parse(core.UTF8ToString(
        core._qw_call(session, opPointer, requestPointer, dataPointer, size)));
    } finally {
      core._free(opPointer);
      core._free(requestPointer);
      if (dataPointer) core._free(dataPointer);
    }
  }

  // The bytes the last save or apply gave.
  function replyBytes() {
    const pointer = core._qw_data(session);
    const size = core._qw_data_size(session);
    return core.HEAPU8.slice(pointer, pointer + size);
  }

  // --------------------------------------------------------------- state

  const CHOICES = ["use", "horizontal-model", "height-model", "pairing", "local-unit",
                   "htol", "vtol", "max-scale-ppm", "max-slope-ppm"];
  const NUMBERS = ["htol", "vtol", "max-scale-ppm", "max-slope-ppm"];

  const state = {
    opened: null,     // the design as the page was opened (its JSON text), or null
    design: null,     // the design now (an object)
    undo: [],         // earlier choices, the last one last
    redo: [],
    view: null,       // the core's view of the design now
    selected: -1,     // the chosen point (from 0), or -1
    rowsFirst: 0,     // the first row drawn
    rowsCount: 0,
    rowHeight: 26,
    rowMeasured: false,
    // The sizes drawing depends on, read before anything is written, so
    // that no read forces a layout of half-drawn content.
    planWidth: 0,
    frameHeight: 0,
    scrollTop: 0,
    storageKey: "",
    lastMs: 0,
  };

  function choicesOf(design) {
    const choices = {};
    for (const key of CHOICES) choices[key] = design.choices[key];
    return choices;
  }

  // A short tag of a text (FNV-1a), to key the browser's copy of a design.
  function tag(textValue) {
    let h = 0x811c9dc5;
    for (let i = 0; i < textValue.length; i++) {
      h ^= textValue.charCodeAt(i);
      h = Math.imul(h, 0x01000193) >>> 0;
    }
    return h.toString(16);
  }

  function storage() {
    try {
      return window.localStorage;
    } catch (e) {
      return null;
    }
  }

  function keep() {
    const store = storage();
    if (!store || !state.design) return;
    try {
      store.setItem(state.storageKey + ":choices", JSON.stringify({
        choices: choicesOf(state.design), undo: state.undo.slice(-100), redo: state.redo.slice(-100),
        selected: state.selected,
      }));
    } catch (e) {
      // A full storage keeps the design in the page only.
    }
  }

  function keepDesign() {
    const store = storage();
    if (!store || !state.design) return;
    try {
      store.setItem(state.storageKey + ":design", JSON.stringify(state.design));
    } catch (e) {
      // As above.
    }
  }

  function forget() {
    const store = storage();
    if (!store) return;
    store.removeItem(state.storageKey + ":choices");
    store.removeItem(state.storageKey + ":design");
  }

  // ------------------------------------------------------------ changing

  function setStatus(message) {
    $("status").textContent = message;
  }

  // Recomputes the design (whole: the points too; else the choices only)
  // and draws it.
  function recompute(whole) {
    const start = performance.now();
    state.view = whole ? call("calibrate", { design: state.design })
                       : call("calibrate", { choices: choicesOf(state.design) });
    if (state.view.ok === false) {
      state.view = { refusal: state.view.error, command: "" };
    }
    draw();
    state.lastMs = performance.now() - start;
    setStatus(text("status.changed", state.lastMs.toFixed(0)));
    keep();
  }

  // Changes choices (an object of choice flags), with undo.
  function choose(changes) {
    const before = choicesOf(state.design);
    let changed = false;
    for (const key of Object.keys(changes)) {
      if (state.design.choices[key] !== changes[key]) changed = true;
    }
    if (!changed) return;
    state.undo.push(before);
    state.redo = [];
    Object.assign(state.design.choices, changes);
    recompute(false);
  }

  function undo() {
    if (state.undo.length === 0) return;
    state.redo.push(choicesOf(state.design));
    Object.assign(state.design.choices, state.undo.pop());
    recompute(false);
  }

  function redo() {
    if (state.redo.length === 0) return;
    state.undo.push(choicesOf(state.design));
    Object.assign(state.design.choices, state.redo.pop());
    recompute(false);
  }

  function reset() {
    forget();
    state.undo = [];
    state.redo = [];
    state.selected = -1;
    if (state.opened) {
      state.design = JSON.parse(state.opened);
      recompute(true);
    } else {
      state.design = null;
      state.view = null;
      draw();
      openStart();
    }
  }

  // The use of point i set to use (both, horizontal, height, check, none).
  function setUse(point, use) {
    if (!state.view || state.view.refusal || point < 0) return;
    const reply = call("setUse", { point: point, use: use });
    if (reply.ok) choose({ use: reply.use });
  }

  // -------------------------------------------------------------- drawing

  // Reads the sizes drawing depends on (while the layout is that of the last
  // frame, so the read costs nothing).
  function measure() {
    state.planWidth = $("plan").parentElement.clientWidth || 820;
    state.frameHeight = $("table-frame").clientHeight || 360;
    state.scrollTop = $("table-frame").scrollTop;
  }

  function draw() {
    measure();
    const view = state.view;
    const has = state.design !== null;
    $("undo").disabled = state.undo.length === 0;
    $("redo").disabled = state.redo.length === 0;
    $("reset").disabled = !has;
    $("apply").disabled = !view || !!view.refusal || !(view.save && view.save.possible);
    $("save").disabled = !view || !!view.refusal || !(view.save && view.save.possible);
    $("save").title = view && view.save && !view.save.possible
      ? text("error.notSaved", view.save.why) : text("title.save");
    drawControls();
    if (!view) {
      $("messages").innerHTML = "";
      $("messages").textContent = text("hint.noDesign");
      for (const id of ["gates", "suspects", "summary", "refit", "points-head", "points-body"]) {
        $(id).innerHTML = "";
      }
      $("summary-text").textContent = "";
      $("command").textContent = "";
      drawPlan();
      drawChooser();
      return;
    }
    $("command").textContent = view.command || "";
    if (view.refusal) {
      $("messages").innerHTML = "";
      const p = document.createElement("p");
      p.className = "refusal";
      p.textContent = text("error.refused", view.refusal);
      $("messages").appendChild(p);
      for (const id of ["gates", "suspects", "summary", "refit", "points-head", "points-body"]) {
        $(id).innerHTML = "";
      }
      $("summary-text").textContent = "";
      drawPlan();
      drawChooser();
      return;
    }
    const s = view.sections;
    $("messages").innerHTML = s.warnings + s.notes;
    $("gates").innerHTML = s.gates;
    $("suspects").innerHTML = s.suspects;
    $("summary").innerHTML = s.summary;
    $("refit").innerHTML = s.refit;
    $("summary-text").textContent = view.summary;
    $("points-head").innerHTML = view.tableHead;
    if (state.selected >= view.pointCount) state.selected = -1;
    drawRows(true);
    drawPlan();
    drawChooser();
  }

  function drawControls() {
    const design = state.design;
    for (const key of CHOICES) {
      if (key === "use") continue;
      const element = $(key);
      element.disabled = !design;
      if (!design) continue;
      const value = design.choices[key];
      if (document.activeElement === element && NUMBERS.includes(key) &&
          Number(element.value) === value) {
        continue;  // the user is typing it
      }
      element.value = String(value);
    }
  }

  function drawChooser() {
    const view = state.view;
    const usable = view && !view.refusal && state.selected >= 0;
    $("chosen").textContent = usable
      ? text("hint.selected", view.labels[state.selected], text("use." + view.uses[state.selected]))
      : text("hint.noneSelected");
    for (const button of document.querySelectorAll("button.use")) {
      button.disabled = !usable;
      button.setAttribute("aria-pressed",
        usable && view.uses[state.selected] === button.dataset.use ? "true" : "false");
      button.title = text("use." + button.dataset.use) + " (" +
        text("use.key." + button.dataset.use) + ")";
    }
  }

  // The rows of the point table in sight (and some around), the others
  // stood in for by empty space, so that ten thousand points scroll freely.
  function drawRows(always, scrolled) {
    const view = state.view;
    const body = $("points-body");
    if (!view || view.refusal) {
      body.innerHTML = "";
      return;
    }
    const frame = $("table-frame");
    const n = view.pointCount;
    const h = state.rowHeight;
    const inSight = Math.ceil(state.frameHeight / h) + 1;
    // The scroll position as measured before this draw wrote anything (a
    // read now would force the layout of what it wrote), or as scrolled.
    if (scrolled) state.scrollTop = frame.scrollTop;
    const top = Math.floor(state.scrollTop / h);
    // Nothing to do while the rows in sight are drawn (a redraw between a
    // press and its release would lose the click).
    if (!always && top >= state.rowsFirst &&
        Math.min(n, top + inSight) <= state.rowsFirst + state.rowsCount) {
      return;
    }
    const first = Math.max(0, top - 6);
    const count = Math.min(n - first, inSight + 12);
    const reply = call("rows", { first: first, count: count });
    const columns = view.tableHead.split("<th").length - 1;
    const spacer = (height) => height > 0
      ? '<tr class="spacer" aria-hidden="true"><td colspan="' + columns + '" style="height:' +
        height + 'px"></td></tr>' : "";
    body.innerHTML = spacer(first * h) + reply.rows.join("") +
      spacer((n - first - reply.rows.length) * h);
    state.rowsFirst = first;
    state.rowsCount = reply.rows.length;
    let k = 0;
    for (const row of body.rows) {
      if (row.className === "spacer") continue;
      const point = first + k;
      row.dataset.point = String(point);
      row.id = "point-row-" + point;
      if (point === state.selected) row.classList.add("selected");
      k++;
    }
    // Rows are as high as the browser draws them: measured once, the first
    // time rows are drawn (a measure forces the page's layout).
    if (!state.rowMeasured) {
      const sample = body.querySelector("tr:not(.spacer)");
      if (sample && sample.offsetHeight > 0) {
        state.rowMeasured = true;
        if (Math.abs(sample.offsetHeight - h) > 0.5) {
          state.rowHeight = sample.offsetHeight;
          drawRows(true);
          return;
        }
      }
    }
    $("rows-note").textContent = n > 0
      ? text("hint.rows", first + 1, first + reply.rows.length, n) : "";
  }

  function select(point, reveal) {
    const view = state.view;
    if (!view || view.refusal || view.pointCount === 0) return;
    state.selected = Math.max(0, Math.min(view.pointCount - 1, point));
    measure();
    if (reveal) {
      const frame = $("table-frame");
      const h = state.rowHeight;
      const head = $("points-head").offsetHeight;
      const y = state.selected * h;
      if (y < frame.scrollTop) frame.scrollTop = y;
      if (y + h > frame.scrollTop + frame.clientHeight - head) {
        frame.scrollTop = y + h - frame.clientHeight + head;
      }
      state.scrollTop = frame.scrollTop;
    }
    drawRows(true);
    drawPlan();
    drawChooser();
    $("table-frame").setAttribute("aria-activedescendant", "point-row-" + state.selected);
    keep();
  }

  // ----------------------------------------------------------------- plan

  const USE_CHECK = 3, USE_NONE = 4;
  const FLAG_SUSPECT = 1, FLAG_HEIGHT = 2, FLAG_ARROW = 4, FLAG_LABEL = 8, FLAG_END = 16;

  function arrow(ctx, x1, y1, x2, y2, width, head) {
    ctx.lineWidth = width;
    ctx.beginPath();
    ctx.moveTo(x1, y1);
    ctx.lineTo(x2, y2);
    ctx.stroke();
    const angle = Math.atan2(y2 - y1, x2 - x1);
    const length = head, half = head / 2;
    ctx.beginPath();
    ctx.moveTo(x2, y2);
    ctx.lineTo(x2 - length * Math.cos(angle) + half * Math.sin(angle),
               y2 - length * Math.sin(angle) - half * Math.cos(angle));
    ctx.lineTo(x2 - length * Math.cos(angle) - half * Math.sin(angle),
               y2 - length * Math.sin(angle) + half * Math.cos(angle));
    ctx.closePath();
    ctx.fill();
  }

  // Text at (x, y), its font made smaller where it would run past right.
  function fittedText(ctx, value, x, y, right) {
    const width = ctx.measureText(value).width;
    if (x + width <= right) {
      ctx.fillText(value, x, y);
      return;
    }
    const saved = ctx.font;
    const size = parseFloat(saved) * Math.max(0.5, (right - x) / width);
    ctx.font = saved.replace(/[\d.]+px/, size.toFixed(1) + "px");
    ctx.fillText(value, x, y);
    ctx.font = saved;
  }

  // An arrow's line into lines and its head into heads (Path2D).
  function arrowTo(lines, heads, x1, y1, x2, y2, head) {
    lines.moveTo(x1, y1);
    lines.lineTo(x2, y2);
    const angle = Math.atan2(y2 - y1, x2 - x1), half = head / 2;
    const c = Math.cos(angle), sn = Math.sin(angle);
    heads.moveTo(x2, y2);
    heads.lineTo(x2 - head * c + half * sn, y2 - head * sn - half * c);
    heads.lineTo(x2 - head * c - half * sn, y2 - head * sn + half * c);
    heads.closePath();
  }

  function circle(ctx, x, y, r) {
    ctx.beginPath();
    ctx.arc(x, y, r, 0, 2 * Math.PI);
  }

  // The plan as the report's SVG draws it (the core lays it out), on a
  // canvas, with the chosen point marked.
  function drawPlan() {
    const canvas = $("plan");
    const view = state.view;
    const plan = view && !view.refusal ? view.plan : null;
    const width = state.planWidth || 820;
    const ratio = window.devicePixelRatio || 1;
    if (!plan || plan.drawable === 0) {
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(120 * ratio);
      canvas.style.height = "120px";
      const ctx = canvas.getContext("2d");
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.fillStyle = "#ffffff";
      ctx.fillRect(0, 0, width, 120);
      $("plan-note").textContent = text("hint.planEmpty");
      return;
    }
    const scale = width / plan.width;
    // The canvas is resized only when its size changes: a resize allocates
    // its pixels anew and lays the page out again.
    const pixelsWide = Math.round(width * ratio), pixelsHigh = Math.round(plan.height * scale * ratio);
    if (canvas.width !== pixelsWide || canvas.height !== pixelsHigh) {
      canvas.style.height = (plan.height * scale) + "px";
      canvas.width = pixelsWide;
      canvas.height = pixelsHigh;
    }
    const ctx = canvas.getContext("2d");
    ctx.setTransform(scale * ratio, 0, 0, scale * ratio, 0, 0);
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, 0, plan.width, plan.height);
    // Texts stay 12 px on the screen (at most 1.4 times the drawing's) when
    // the plan is drawn smaller than its 820 px.
    const fontSize = Math.min(12 / scale, 12 * 1.4).toFixed(1);
    const font = fontSize + "px sans-serif", boldFont = "bold " + font;
    ctx.strokeStyle = "#cccccc";
    ctx.lineWidth = 1;
    ctx.strokeRect(0.5, 0.5, plan.width - 1, plan.height - 1);
    ctx.font = font;
    ctx.textBaseline = "alphabetic";
    // North.
    ctx.strokeStyle = "#333333";
    ctx.fillStyle = "#333333";
    arrow(ctx, 30, 55, 30, 20, 2, 14);
    ctx.textAlign = "center";
    ctx.fillText("N", 30, 70);
    // The points in layers, each layer one path per style (a few canvas
    // calls for ten thousand points): the markers, the rings and squares of
    // the uses and suspects, the arrows, then the labels over them.
    const n = plan.x.length;
    const px = (k) => plan.x[k] / 10, py = (k) => plan.y[k] / 10;
    const byFill = new Map();
    const dots = new Path2D(), suspects = new Path2D(), checks = new Path2D(), unused = new Path2D();
    const arrows = new Path2D(), heads = new Path2D();
    for (let k = 0; k < n; k++) {
      const x = px(k), y = py(k), flags = plan.flags[k], use = plan.use[k];
      if (flags & FLAG_HEIGHT) {
        let path = byFill.get(plan.fill[k]);
        if (!path) {
          path = new Path2D();
          byFill.set(plan.fill[k], path);
        }
        path.moveTo(x + 7, y);
        path.arc(x, y, 7, 0, 2 * Math.PI);
      } else {
        dots.moveTo(x + 3.5, y);
        dots.arc(x, y, 3.5, 0, 2 * Math.PI);
      }
      if (flags & FLAG_SUSPECT) {
        suspects.moveTo(x + 13, y);
        suspects.arc(x, y, 13, 0, 2 * Math.PI);
      }
      if (use === USE_CHECK) {
        checks.rect(x - 10, y - 10, 20, 20);
      } else if (use === USE_NONE) {
        unused.moveTo(x + 10, y);
        unused.arc(x, y, 10, 0, 2 * Math.PI);
      }
      if (flags & FLAG_ARROW) arrowTo(arrows, heads, x, y, plan.ax[k] / 10, plan.ay[k] / 10, 10.5);
    }
    ctx.lineWidth = 1;
    ctx.strokeStyle = "#333333";
    for (const [fill, path] of byFill) {
      ctx.fillStyle = fill;
      ctx.fill(path);
      ctx.stroke(path);
    }
    ctx.fillStyle = "#333333";
    ctx.fill(dots);
    ctx.strokeStyle = "#d00000";
    ctx.lineWidth = 3;
    ctx.stroke(suspects);
    ctx.strokeStyle = "#006000";
    ctx.lineWidth = 2;
    ctx.stroke(checks);
    ctx.strokeStyle = "#888888";
    ctx.lineWidth = 1.5;
    ctx.setLineDash([3, 2]);
    ctx.stroke(unused);
    ctx.setLineDash([]);
    ctx.strokeStyle = "#333333";
    ctx.fillStyle = "#333333";
    ctx.lineWidth = 1.5;
    ctx.stroke(arrows);
    ctx.fill(heads);
    for (const bold of [false, true]) {
      ctx.font = bold ? boldFont : font;
      ctx.fillStyle = bold ? "#d00000" : "#222222";
      for (let k = 0; k < n; k++) {
        const flags = plan.flags[k];
        if (!(flags & FLAG_LABEL) || !!(flags & FLAG_SUSPECT) !== bold) continue;
        ctx.textAlign = flags & FLAG_END ? "end" : "start";
        ctx.fillText(plan.label[k], plan.lx[k] / 10, plan.ly[k] / 10);
      }
    }
    // The chosen point: a blue ring and cross, apart from every mark above.
    const chosen = plan.point.indexOf(state.selected);
    if (chosen >= 0) {
      const x = px(chosen), y = py(chosen);
      ctx.strokeStyle = "#0072b2";
      ctx.lineWidth = 3;
      circle(ctx, x, y, 18);
      ctx.stroke();
      ctx.beginPath();
      ctx.moveTo(x - 26, y); ctx.lineTo(x - 20, y);
      ctx.moveTo(x + 20, y); ctx.lineTo(x + 26, y);
      ctx.moveTo(x, y - 26); ctx.lineTo(x, y - 20);
      ctx.moveTo(x, y + 20); ctx.lineTo(x, y + 26);
      ctx.stroke();
    }
    ctx.font = font;
    ctx.textAlign = "start";
    ctx.fillStyle = "#222222";
    // The scale bar and the legends.
    const bar = plan.scaleBar;
    ctx.strokeStyle = "#000000";
    ctx.lineWidth = 4;
    ctx.beginPath();
    ctx.moveTo(bar.x1, bar.y);
    ctx.lineTo(bar.x2, bar.y);
    ctx.stroke();
    fittedText(ctx, bar.text, bar.x1, bar.y + 20, plan.arrowLegend ? plan.arrowLegend.x1 - 8 : plan.width - 8);
    if (plan.arrowLegend) {
      const a = plan.arrowLegend;
      ctx.strokeStyle = "#333333";
      ctx.fillStyle = "#333333";
      arrow(ctx, a.x1, a.y, a.x2, a.y, 1.5, 10.5);
      ctx.fillStyle = "#222222";
      fittedText(ctx, a.text, a.x1, a.y + 20, plan.width - 8);
    }
    if (plan.heightLegend) {
      const legend = plan.heightLegend;
      ctx.textAlign = "center";
      for (const c of legend.circles) {
        circle(ctx, c.x, c.y, 7);
        ctx.fillStyle = c.fill;
        ctx.fill();
        ctx.strokeStyle = "#333333";
        ctx.lineWidth = 1;
        ctx.stroke();
        ctx.fillStyle = "#222222";
        ctx.fillText(c.text, c.x, c.y + 22);
      }
      ctx.textAlign = "start";
      fittedText(ctx, legend.text, legend.x, legend.y, plan.width - 8);
    }
    if (plan.useLegend) {
      const x = plan.useLegend.x, y = plan.useLegend.y;
      ctx.strokeStyle = "#006000";
      ctx.lineWidth = 2;
      ctx.strokeRect(x, y - 10, 14, 14);
      ctx.fillStyle = "#222222";
      fittedText(ctx, plan.useLegend.check, x + 22, y + 2, x + 225);
      circle(ctx, x + 237, y - 3, 7);
      ctx.strokeStyle = "#888888";
      ctx.lineWidth = 1.5;
      ctx.setLineDash([3, 2]);
      ctx.stroke();
      ctx.setLineDash([]);
      fittedText(ctx, plan.useLegend.none, x + 252, y + 2, plan.width - 8);
    }
    $("plan-note").textContent = plan.undrawnNote;
  }

  // The point drawn nearest to where the plan was touched, within reach.
  function pointAt(event) {
    const plan = state.view && !state.view.refusal ? state.view.plan : null;
    if (!plan || plan.drawable === 0) return -1;
    const canvas = $("plan");
    const box = canvas.getBoundingClientRect();
    const scale = box.width / plan.width;
    const x = (event.clientX - box.left) / scale, y = (event.clientY - box.top) / scale;
    const reach = Math.max(14, 22 / scale);
    let best = -1, bestDistance = reach * reach;
    for (let k = 0; k < plan.x.length; k++) {
      const dx = plan.x[k] / 10 - x, dy = plan.y[k] / 10 - y;
      const d = dx * dx + dy * dy;
      if (d <= bestDistance) {
        best = plan.point[k];
        bestDistance = d;
      }
    }
    return best;
  }

  // ------------------------------------------------------------- files

  function download(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type: type }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  function readFile(file) {
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(new Uint8Array(reader.result));
      reader.onerror = () => reject(reader.error);
      reader.readAsArrayBuffer(file);
    });
  }

  function save() {
    const reply = call("save", {});
    if (!reply.ok) {
      setStatus(reply.error);
      return;
    }
    download("calibration.json", replyBytes(), "application/json");
    setStatus(text("hint.saved", "calibration.json"));
  }

  let applied = null;  // {name, bytes} of the last conversion

  async function applyFile() {
    const file = $("apply-file").files[0];
    applied = null;
    $("apply-download").disabled = true;
    $("apply-preview").textContent = "";
    if (!file) return;
    const bytes = await readFile(file);
    const reply = call("apply", {
      name: file.name, to: $("apply-to").value, columns: $("apply-columns").value,
      decimals: $("apply-decimals").value,
    }, bytes);
    if (!reply.ok) {
      $("apply-result").textContent = reply.error;
      $("apply-result").className = "error";
      return;
    }
    const output = replyBytes();
    const dot = file.name.lastIndexOf(".");
    const stem = dot > 0 ? file.name.slice(0, dot) : file.name;
    const extension = dot > 0 ? file.name.slice(dot) : ".csv";
    applied = { name: stem + "-" + $("apply-to").value + extension, bytes: output };
    $("apply-result").className = "";
    $("apply-result").textContent = [text("hint.applied", reply.points)].concat(reply.messages)
      .join("\n");
    const preview = new TextDecoder("utf-8").decode(output.subarray(0, 4000));
    $("apply-preview").textContent = preview.split("\n").slice(0, 20).join("\n");
    $("apply-download").disabled = false;
  }

  // ------------------------------------------------------------- opening

  let zones = null;

  function fillZones() {
    if (zones) return;
    zones = call("zones", {});
    const select = $("zone");
    select.innerHTML = "";
    const none = document.createElement("option");
    none.value = "";
    none.textContent = text("option.chooseZone");
    select.appendChild(none);
    let group = null, groupName = "";
    zones.zones.forEach((zone, index) => {
      if (zone.datum !== groupName) {
        group = document.createElement("optgroup");
        group.label = zone.datum;
        groupName = zone.datum;
        select.appendChild(group);
      }
      const option = document.createElement("option");
      option.value = String(index);
      option.textContent = text("option.zone", zone.code, zone.datum, zone.zoneWidth, zone.zone,
        zone.centralMeridian, zone.zoneInFalseEasting ? text("option.zoneNumbered") : "");
      group.appendChild(option);
    });
    const ellipsoid = $("ellipsoid");
    ellipsoid.innerHTML = "";
    for (const name of zones.ellipsoids) {
      const option = document.createElement("option");
      option.value = name;
      option.textContent = name;
      ellipsoid.appendChild(option);
    }
    ellipsoid.value = "CGCS2000";
  }

  function zoneChosen() {
    const index = $("zone").value;
    if (index === "") return;
    const zone = zones.zones[Number(index)];
    $("ellipsoid").value = zone.ellipsoid;
    $("central-meridian").value = String(zone.centralMeridian);
    $("origin-latitude").value = "0";
    $("false-easting").value = String(zone.falseEasting);
    $("false-northing").value = "0";
    $("projection-height").value = "0";
  }

  function openStart() {
    fillZones();
    $("start-error").textContent = "";
    const dialog = $("start-dialog");
    if (!dialog.open) dialog.showModal();
  }

  async function start() {
    const error = (message) => { $("start-error").textContent = message; };
    const geodeticFile = $("geodetic-file").files[0];
    const localFile = $("local-file").files[0];
    if (!geodeticFile || !localFile) return error(text("error.files"));
    const projection = { ellipsoid: $("ellipsoid").value };
    const fields = [["centralMeridian", "central-meridian", "label.centralMeridian"],
                    ["originLatitude", "origin-latitude", "label.originLatitude"],
                    ["falseEasting", "false-easting", "label.falseEasting"],
                    ["falseNorthing", "false-northing", "label.falseNorthing"],
                    ["projectionHeight", "projection-height", "label.projectionHeight"]];
    for (const [key, id, label] of fields) {
      const value = $(id).value.trim();
      if (value === "" || !isFinite(Number(value))) return error(text("error.number", text(label)));
      projection[key] = Number(value);
    }
    const geodetic = call("readPoints", { name: geodeticFile.name, kind: "geodetic",
      columns: $("geodetic-columns").value }, await readFile(geodeticFile));
    if (!geodetic.ok) return error(geodetic.error);
    const local = call("readPoints", { name: localFile.name, kind: "local",
      columns: $("local-columns").value }, await readFile(localFile));
    if (!local.ok) return error(local.error);
    const made = call("newDesign", {
      projection: projection, geodetic: geodetic.points, local: local.points,
      geodeticFile: geodeticFile.name, localFile: localFile.name,
      geodeticColumns: $("geodetic-columns").value, localColumns: $("local-columns").value,
    });
    if (!made.ok) return error(made.error);
    $("start-dialog").close();
    state.opened = null;
    state.design = made.design;
    state.undo = [];
    state.redo = [];
    state.selected = -1;
    state.storageKey = "quorvin-workbench:files";
    keepDesign();
    recompute(true);
  }

  // Files dropped on a drop area go to its file inputs in order.
  function dropArea(area, inputs, after) {
    area.addEventListener("dragover", (event) => {
      event.preventDefault();
      area.classList.add("over");
    });
    area.addEventListener("dragleave", () => area.classList.remove("over"));
    area.addEventListener("drop", (event) => {
      event.preventDefault();
      area.classList.remove("over");
      const files = Array.from(event.dataTransfer.files);
      files.slice(0, inputs.length).forEach((file, i) => {
        const transfer = new DataTransfer();
        transfer.items.add(file);
        inputs[i].files = transfer.files;
      });
      if (after) after();
    });
  }

  // ------------------------------------------------------------- events

  function readNumber(id) {
    const element = $(id);
    const value = Number(element.value);
    if (element.value.trim() === "" || !isFinite(value)) return null;
    return value;
  }

  function bind() {
    $("open").addEventListener("click", openStart);
    $("undo").addEventListener("click", undo);
    $("redo").addEventListener("click", redo);
    $("reset").addEventListener("click", reset);
    $("save").addEventListener("click", save);
    $("apply").addEventListener("click", () => $("apply-dialog").showModal());
    $("apply-close").addEventListener("click", () => $("apply-dialog").close());
    $("apply-file").addEventListener("change", applyFile);
    $("apply-to").addEventListener("change", applyFile);
    $("apply-columns").addEventListener("change", applyFile);
    $("apply-decimals").addEventListener("change", applyFile);
    $("apply-download").addEventListener("click", () => {
      if (applied) download(applied.name, applied.bytes, "text/plain");
    });
    dropArea($("apply-drop"), [$("apply-file")], applyFile);
    $("start").addEventListener("click", start);
    $("start-close").addEventListener("click", () => $("start-dialog").close());
    $("zone").addEventListener("change", zoneChosen);
    dropArea($("start-drop"), [$("geodetic-file"), $("local-file")]);
    for (const key of ["horizontal-model", "height-model", "pairing", "local-unit"]) {
      $(key).addEventListener("change", () => choose({ [key]: $(key).value }));
    }
    for (const key of NUMBERS) {
      $(key).addEventListener("change", () => {
        const value = readNumber(key);
        if (value === null) {
          drawControls();
          return;
        }
        choose({ [key]: value });
      });
    }
    $("copy-command").addEventListener("click", () => {
      const done = () => {
        $("copy-command").textContent = text("button.copied");
        setTimeout(() => { $("copy-command").textContent = text("button.copy"); }, 1500);
      };
      if (navigator.clipboard) {
        navigator.clipboard.writeText($("command").textContent).then(done, () => {});
      } else {
        const range = document.createRange();
        range.selectNodeContents($("command"));
        const selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
        document.execCommand("copy");
        done();
      }
    });
    for (const button of document.querySelectorAll("button.use")) {
      button.addEventListener("click", () => setUse(state.selected, button.dataset.use));
    }
    $("points-body").addEventListener("click", (event) => {
      const row = event.target.closest("tr");
      if (!row || row.dataset.point === undefined) return;
      select(Number(row.dataset.point), false);
      $("table-frame").focus({ preventScroll: true });
    });
    let scrolling = false;
    $("table-frame").addEventListener("scroll", () => {
      if (scrolling) return;
      scrolling = true;
      requestAnimationFrame(() => {
        scrolling = false;
        drawRows(false, true);
      });
    });
    const keys = { b: "both", h: "horizontal", v: "height", c: "check", n: "none",
                   1: "both", 2: "horizontal", 3: "height", 4: "check", 5: "none" };
    const pointKeys = (event) => {
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      const view = state.view;
      if (!view || view.refusal || view.pointCount === 0) return;
      const page = Math.max(1, Math.floor(state.frameHeight / state.rowHeight) - 2);
      const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page };
      if (event.key in moves) {
        select(state.selected < 0 ? 0 : state.selected + moves[event.key], true);
      } else if (event.key === "Home") {
        select(0, true);
      } else if (event.key === "End") {
        select(view.pointCount - 1, true);
      } else if (event.key.toLowerCase() in keys && state.selected >= 0) {
        setUse(state.selected, keys[event.key.toLowerCase()]);
      } else {
        return;
      }
      event.preventDefault();
    };
    $("table-frame").addEventListener("keydown", pointKeys);
    $("plan").addEventListener("keydown", pointKeys);
    $("plan").addEventListener("click", (event) => {
      const point = pointAt(event);
      if (point >= 0) select(point, true);
    });
    document.addEventListener("keydown", (event) => {
      const typing = event.target instanceof HTMLInputElement ||
                     event.target instanceof HTMLSelectElement;
      if (typing || !(event.ctrlKey || event.metaKey)) return;
      const key = event.key.toLowerCase();
      if (key === "z" && !event.shiftKey) {
        undo();
      } else if (key === "y" || (key === "z" && event.shiftKey)) {
        redo();
      } else if (key === "s") {
        save();
      } else {
        return;
      }
      event.preventDefault();
    });
    let width = 0;
    window.addEventListener("resize", () => {
      const now = $("plan").parentElement.clientWidth;
      if (now !== width) {
        width = now;
        measure();
        drawPlan();
        drawRows(true);
      }
    });
  }

  // -------------------------------------------------------------- start

  function restore() {
    const store = storage();
    if (!store) return false;
    let kept = null;
    try {
      kept = JSON.parse(store.getItem(state.storageKey + ":choices") || "null");
      if (!state.opened) {
        const design = JSON.parse(store.getItem(state.storageKey + ":design") || "null");
        if (!design || !kept) return false;
        state.design = design;
      }
    } catch (e) {
      return false;
    }
    if (!kept || !kept.choices) return false;
    Object.assign(state.design.choices, kept.choices);
    state.undo = Array.isArray(kept.undo) ? kept.undo : [];
    state.redo = Array.isArray(kept.redo) ? kept.redo : [];
    state.selected = typeof kept.selected === "number" ? kept.selected : -1;
    return true;
  }

  async function main() {
    fillTexts();
    bind();
    setStatus(text("status.computing"));
    try {
      core = await QuorvinCore();
    } catch (e) {
      setStatus(text("error.core", String(e)));
      return;
    }
    session = core._qw_new();
    const embedded = $("quorvin-design").textContent.trim();
    if (embedded !== "") {
      state.opened = embedded;
      state.design = JSON.parse(embedded);
      state.storageKey = "quorvin-workbench:" + tag(embedded);
    } else {
      state.storageKey = "quorvin-workbench:files";
    }
    const restored = restore();
    if (!state.design) {
      draw();
      setStatus(text("status.ready"));
      openStart();
      window.quorvinWorkbenchReady = true;
      return;
    }
    recompute(true);
    if (restored) setStatus(text("hint.restored"));
    // When the page was ready, in ms from the start of its loading.
    window.quorvinWorkbenchReadyAt = performance.now();
    window.quorvinWorkbenchReady = true;
  }

  // For the tests and the benchmark: the state, and the core's reply to
  // an operation, read only.
  window.quorvinWorkbench = {
    state: state,
    call: (op, request) => call(op, request),
    choose: choose,
    select: select,
    setUse: setUse,
  };

  main();
})();
