#!/usr/bin/env python3
"""Reads or clicks the menu of a StatusNotifierItem over D-Bus, printing JSON.
  dbusmenu.py layout SERVICE ITEM_PATH
  dbusmenu.py click SERVICE ITEM_PATH LABEL"""
import json
import sys
import time

import dbus

bus = dbus.SessionBus()
command, service, item_path = sys.argv[1:4]
item = bus.get_object(service, item_path)
menu_path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
props = item.GetAll("org.kde.StatusNotifierItem", dbus_interface=dbus.PROPERTIES_IFACE)
menu = dbus.Interface(bus.get_object(service, menu_path), "com.canonical.dbusmenu")


def entries():
    _, (_, _, children) = menu.GetLayout(0, -1, [])
    out = []
    for child in children:
        cid, cprops, _ = child
        out.append({"id": int(cid), "label": str(cprops.get("label", "")),
                    "enabled": bool(cprops.get("enabled", True)), "type": str(cprops.get("type", "standard")),
                    "visible": bool(cprops.get("visible", True))})
    return out


if command == "layout":
    print(json.dumps({"title": str(props.get("Title", "")), "status": str(props.get("Status", "")),
                      "icon": str(props.get("IconName", "")), "items": entries()}, ensure_ascii=False))
elif command == "click":
    label = sys.argv[4]
    target = next(e for e in entries() if e["label"] == label)
    menu.Event(target["id"], "clicked", dbus.String("", variant_level=1), dbus.UInt32(int(time.time())))
    print(json.dumps({"clicked": target}, ensure_ascii=False))
else:
    sys.exit("unknown command")
