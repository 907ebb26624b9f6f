# SPDX-License-Identifier: MIT
"""Firefox driven through Marionette, its own remote protocol, for the page's
tests: Debian ships Firefox ESR but no geckodriver.  Marionette takes
length-prefixed JSON ("LENGTH:[0, id, command, parameters]") on a TCP port
that Firefox, started with --marionette and marionette.port 0, writes to
MarionetteActivePort in its profile.  This gives the few calls the tests
make, under the names Selenium gives them.
"""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import time

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

PREFS = {
    "marionette.port": 0,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "network.captive-portal-service.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    "extensions.update.enabled": False,
    "browser.download.useDownloadDir": True,
}


class MarionetteError(Exception):
    pass


class Element:
    def __init__(self, browser, handle):
        self.browser = browser
        self.handle = handle

    def get_attribute(self, name):
        return self.browser.call("WebDriver:GetElementAttribute", {"id": self.handle, "name": name})

    @property
    def text(self):
        return self.browser.call("WebDriver:GetElementText", {"id": self.handle})

    def is_displayed(self):
        return self.browser.call("WebDriver:IsElementDisplayed", {"id": self.handle})

    def send_keys(self, text):
        self.browser.call("WebDriver:ElementSendKeys", {"id": self.handle, "text": text})

    def click(self):
        self.browser.call("WebDriver:ElementClick", {"id": self.handle})


class Firefox:
    def __init__(self, binary, work):
        self.profile = tempfile.mkdtemp(dir=work, prefix="firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as prefs:
            for name, value in PREFS.items():
                prefs.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        self.process = subprocess.Popen([binary, "--marionette", "--headless", "--no-remote",
                                         "--profile", self.profile, "about:blank"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "MarionetteActivePort")
        for _ in range(600):
            if os.path.exists(port_file) and open(port_file).read().strip():
                break
            if self.process.poll() is not None:
                raise MarionetteError("Firefox ended at its start, status %d" % self.process.returncode)
            time.sleep(0.1)
        else:
            raise MarionetteError("Firefox opened no Marionette port")
        self.socket = socket.create_connection(("127.0.0.1", int(open(port_file).read())))
        self.buffer = b""
        self.last_id = 0
        self.receive()  # The greeting: the protocol's version.
        self.call("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": False}}})
        self.call("WebDriver:SetTimeouts", {"script": 600000})

    def receive(self):
        while b":" not in self.buffer:
            self.buffer += self.socket.recv(65536)
        length, _, rest = self.buffer.partition(b":")
        while len(rest) < int(length):
            rest += self.socket.recv(1 << 20)
        self.buffer = rest[int(length):]
        return json.loads(rest[:int(length)])

    def call(self, command, parameters=None):
        self.last_id += 1
        message = json.dumps([0, self.last_id, command, parameters or {}]).encode()
        self.socket.sendall(str(len(message)).encode() + b":" + message)
        while True:
            _, answer_id, error, result = self.receive()
            if answer_id == self.last_id:
                break
        if error:
            raise MarionetteError("%s: %s" % (command, error.get("message", error)))
        if isinstance(result, dict) and set(result) == {"value"}:
            return self.unwrap(result["value"])
        return result

    def unwrap(self, value):
        if isinstance(value, dict) and ELEMENT in value:
            return Element(self, value[ELEMENT])
        if isinstance(value, list):
            return [self.unwrap(v) for v in value]
        return value

    # What the tests call, as Selenium names it.
    def get(self, url):
        self.call("WebDriver:Navigate", {"url": url})

    def execute_script(self, script, *args):
        return self.call("WebDriver:ExecuteScript", {"script": script, "args": list(args)})

    def execute_async_script(self, script, *args):
        return self.call("WebDriver:ExecuteAsyncScript", {"script": script, "args": list(args)})

    def find_element(self, by, value):
        using = {"id": "css selector"}.get(by, by)
        if by == "id":
            value = "#" + value
        return self.call("WebDriver:FindElement", {"using": using, "value": value})

    @property
    def current_url(self):
        return self.call("WebDriver:GetCurrentURL")

    @property
    def window_handles(self):
        return self.call("WebDriver:GetWindowHandles")

    def quit(self):
        try:
            self.call("Marionette:Quit")
        except (MarionetteError, OSError, ValueError):
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
