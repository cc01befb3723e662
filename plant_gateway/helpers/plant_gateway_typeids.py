"""Node ids and variant types of the OPC UA built-in types the gateway publishes."""

from asyncua import ua

__all__ = ["id_Boolean", "id_Byte", "id_DateTime", "id_Double", "id_Int16", "id_Int32", "id_SByte", "id_String", "id_UInt16", "id_UInt32", "vt_Boolean", "vt_Byte", "vt_DateTime", "vt_Double", "vt_Int16", "vt_Int32", "vt_SByte", "vt_String", "vt_UInt16", "vt_UInt32"]

id_Boolean = ua.ObjectIds.Boolean
id_Byte = ua.ObjectIds.Byte
id_DateTime = ua.ObjectIds.DateTime
id_Double = ua.ObjectIds.Double
id_Int16 = ua.ObjectIds.Int16
id_Int32 = ua.ObjectIds.Int32
id_SByte = ua.ObjectIds.SByte
id_String = ua.ObjectIds.String
id_UInt16 = ua.ObjectIds.UInt16
id_UInt32 = ua.ObjectIds.UInt32

vt_Boolean = ua.VariantType.Boolean
vt_Byte = ua.VariantType.Byte
vt_DateTime = ua.VariantType.DateTime
vt_Double = ua.VariantType.Double
vt_Int16 = ua.VariantType.Int16
vt_Int32 = ua.VariantType.Int32
vt_SByte = ua.VariantType.SByte
vt_String = ua.VariantType.String
vt_UInt16 = ua.VariantType.UInt16
vt_UInt32 = ua.VariantType.UInt32
