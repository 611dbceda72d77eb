(function (judge) {
  'use strict';
  const here = window;
  const stopsLinks = new Set(['input', 'select', 'textarea', 'label', 'summary']);
  const xlink = 'http://www.w3.org/1999/xlink';

  function atEnd(type, decide) {
    here.addEventListener(type, (event) => {
      const last = (seen) => {
        if (seen === event) {
          here.removeEventListener(type, last);
          decide(event);
        } else if (event.eventPhase === Event.NONE) {
          here.removeEventListener(type, last);  // its event stopped short of the window
        }
      };
      here.addEventListener(type, last);
    }, true);
  }

  // Whether the frames from this one up to the main frame let it navigate
  // the main frame: every container must be ours to see and not sandboxed
  // against it. What cannot be seen is left to WebKit.
  function mayNavigateTop(userActivated) {
    for (let w = here; w !== w.top; w = w.parent) {
      let container = null;
      try { container = w.frameElement; } catch (e) { return false; }
      if (!container) return false;
      if (container.hasAttribute('sandbox')) {
        const flags = container.sandbox;
        if (!flags.contains('allow-top-navigation') &&
            !(userActivated && flags.contains('allow-top-navigation-by-user-activation'))) {
          return false;
        }
      }
    }
    return true;
  }

  function baseTarget() {
    const base = here.document.querySelector('base[target]');
    return base ? base.target : '';
  }

  // Whether a frame at or below `w` is named `name`: true, false, or null
  // when a frame of another origin keeps its name from us.
  function hasNamedDescendant(w, name) {
    let unknown = false;
    for (let i = 0; i < w.frames.length; i++) {
      const child = w.frames[i];
      let found;
      try { found = child.name === name || hasNamedDescendant(child, name); } catch (e) { found = null; }
      if (found === true) return true;
      if (found === null) unknown = true;
    }
    return unknown ? null : false;
  }

  // The frame a link of this frame aimed at `name` loads in, as WebKit looks
  // for it: this frame, then the frames below it, then the main frame. Any
  // other frame (or a new window) is not the main frame, and neither is one
  // we cannot be sure of.
  function namedFrame(name) {
    if (here.name === name) return here;
    if (here === here.top) return null;
    if (hasNamedDescendant(here, name) !== false) return null;
    try { return here.top.name === name ? here.top : null; } catch (e) { return null; }
  }

  // Whether a navigation of this frame with the target name `name` loads in
  // the main frame.
  function targetsMainFrame(name, userActivated) {
    const keyword = name.toLowerCase();
    let frame;
    if (name === '' || keyword === '_self') frame = here;
    else if (keyword === '_top') frame = here.top;
    else if (keyword === '_parent') frame = here.parent;
    else if (keyword === '_blank') return false;
    else frame = namedFrame(name);
    if (frame !== here.top) return false;
    return here === here.top || mayNavigateTop(userActivated);
  }

  // A button follows the link around it unless it sends or resets a form.
  function buttonStopsLink(button) {
    return button.form !== null && (button.type === 'submit' || button.type === 'reset');
  }

  // The link a click activates and its URL: an HTML <a> or <area> with an
  // href, or an SVG <a> with an href or xlink:href.
  function activatedLink(event) {
    const path = event.composedPath();
    for (const node of path) {
      if (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) {
        return node.hasAttribute('href') ? { node, href: node.href } : null;
      }
      if (node instanceof SVGAElement) {
        if (!node.hasAttribute('href') && !node.hasAttributeNS(xlink, 'href')) return null;
        try {
          return { node, href: new URL(node.href.baseVal, node.baseURI).href };
        } catch (e) {
          return null;
        }
      }
      if (node instanceof HTMLButtonElement) {
        if (buttonStopsLink(node)) return null;
        continue;
      }
      if (node instanceof Element && stopsLinks.has(node.localName)) return null;
    }
    return null;
  }

  // A plain or Alt-click, or a middle click, follows the link in its target
  // frame; Ctrl-, Shift- and Meta-clicks open it elsewhere.
  const activateLink = (event) => {
    if (event.defaultPrevented || event.ctrlKey || event.shiftKey || event.metaKey) return;
    const link = activatedLink(event);
    if (!link || link.node.hasAttribute('download')) return;
    const node = link.node;
    const target = node.hasAttribute('target') ? node.getAttribute('target') : baseTarget();
    if (!targetsMainFrame(target, event.isTrusted)) return;
    if (judge(link.href, true)) event.preventDefault();
  };
  atEnd('click', (event) => { if (event.button === 0) activateLink(event); });
  atEnd('auxclick', (event) => { if (event.button === 1) activateLink(event); });

  atEnd('submit', (event) => {
    if (event.defaultPrevented) return;
    const form = event.target;
    if (!(form instanceof HTMLFormElement)) return;
    const by = event.submitter && event.submitter !== form ? event.submitter : null;
    const own = (name) => by && by.hasAttribute('form' + name);
    const method = own('method') ? by.formMethod : form.method;
    if (method === 'dialog') return;
    const target = own('target') ? by.getAttribute('formtarget')
        : form.hasAttribute('target') ? form.getAttribute('target') : baseTarget();
    if (!targetsMainFrame(target, event.isTrusted)) return;
    let url;
    try { url = new URL(own('action') ? by.formAction : form.action); } catch (e) { return; }
    let href = url.href;
    if (url.protocol === 'http:' || url.protocol === 'https:') {
      if (method === 'get') {
        // The form's data replaces the action's query; the fragment stays.
        const query = new URLSearchParams();
        for (const [key, value] of new FormData(form, by || undefined)) {
          query.append(key, typeof value === 'string' ? value : value.name);
        }
        const fragment = url.hash;
        url.hash = '';
        url.search = '';
        href = url.href + '?' + query.toString() + fragment;
      }
    } else if (url.protocol !== 'about:') {
      return;  // scripts, mail forms and the like: WebKit builds those itself
    }
    if (judge(href, method === 'get')) event.preventDefault();
  });
})