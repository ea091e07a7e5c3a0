#!/usr/bin/python3
"""A Modbus RTU server from Debian's python3-pymodbus, used as an independent peer in tests.

usage: pymodbus_rtu_server.py PORT SLAVE REG=VALUE...
Holding registers are numbered from 0 (zero_mode) so that register N on the wire is entry N.
"""
import logging
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartSerialServer
from pymodbus.transaction import ModbusRtuFramer


def main():
    port, slave = sys.argv[1], int(sys.argv[2])
    values = [0] * 1024
    for item in sys.argv[3:]:
        reg, value = item.split("=")
        values[int(reg, 0)] = int(value, 0)
    block = ModbusSequentialDataBlock(0, values)
    store = ModbusSlaveContext(hr=block, ir=block, zero_mode=True)
    context = ModbusServerContext(slaves={slave: store}, single=False)
    logging.basicConfig(level=logging.WARNING)
    print("ready", flush=True)
    StartSerialServer(context=context, framer=ModbusRtuFramer, port=port, baudrate=9600, timeout=0.005)


if __name__ == "__main__":
    main()
