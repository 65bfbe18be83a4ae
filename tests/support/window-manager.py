# A window manager reduced to what the end-to-end tests need: it maps and places windows as they
# ask, and honours the maximize requests of the window-state protocol. Without one, a maximize
# request goes unanswered and "the window was not maximized" would prove nothing.
# Started on the display named by DISPLAY; prints "ready" once it manages the screen.
from Xlib import X, Xatom, display
d = display.Display()
d.set_error_handler(lambda *args: None)
screen = d.screen()
root = screen.root
atom = d.intern_atom
STATE, VERT, HORZ = atom('_NET_WM_STATE'), atom('_NET_WM_STATE_MAXIMIZED_VERT'), atom('_NET_WM_STATE_MAXIMIZED_HORZ')
check = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent)
for w in (root, check):
    w.change_property(atom('_NET_SUPPORTING_WM_CHECK'), Xatom.WINDOW, 32, [check.id])
check.change_property(atom('_NET_WM_NAME'), atom('UTF8_STRING'), 8, b'e2e')
root.change_property(atom('_NET_SUPPORTED'), Xatom.ATOM, 32, [STATE, VERT, HORZ])
root.change_attributes(event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
d.sync()
print('ready', flush=True)
restore = {}
while True:
    e = d.next_event()
    try:
        if e.type == X.MapRequest:
            e.window.map()
        elif e.type == X.ConfigureRequest:
            fields = {}
            for flag, key in ((X.CWX, 'x'), (X.CWY, 'y'), (X.CWWidth, 'width'), (X.CWHeight, 'height'),
                              (X.CWBorderWidth, 'border_width'), (X.CWStackMode, 'stack_mode')):
                if e.value_mask & flag:
                    fields[key] = getattr(e, key)
            e.window.configure(**fields)
        elif e.type == X.ClientMessage and e.client_type == STATE:
            w = e.window
            action, first, second = e.data[1][0:3]
            prop = w.get_full_property(STATE, Xatom.ATOM)
            state = set(prop.value if prop else [])
            for a in (first, second):
                if a not in (VERT, HORZ):
                    continue
                if action == 1 or (action == 2 and a not in state):
                    state.add(a)
                else:
                    state.discard(a)
            maximized = VERT in state and HORZ in state
            if maximized and w.id not in restore:
                g = w.get_geometry()
                restore[w.id] = (g.x, g.y, g.width, g.height)
                w.configure(x=0, y=0, width=screen.width_in_pixels, height=screen.height_in_pixels)
            elif not maximized and w.id in restore:
                x, y, width, height = restore.pop(w.id)
                w.configure(x=x, y=y, width=width, height=height)
            w.change_property(STATE, Xatom.ATOM, 32, sorted(state))
    except Exception:
        pass
    d.flush()
