"""The OPC UA server script: velmoracnc runs it on its OPC UA host thread (copied into the user data folder's
python/opcua_server/), and it runs alone as well. It serves until the host asks it to quit."""

from plant_gateway import PlantGateway

if __name__ == "__main__":
    PlantGateway().start()
