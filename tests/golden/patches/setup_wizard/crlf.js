frappe.setup.slides_settings = [
	{
		fields: [
			{
				fieldname: "language",
				default: "English",
				reqd: 1,
			},
		],
	},
];

function language_from_boot() {
let session_language =
	frappe.setup.utils.get_language_name_from_code(
		frappe.boot.lang || navigator.language
	) ||
	"English";
return session_language;
}
